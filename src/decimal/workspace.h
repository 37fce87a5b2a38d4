#pragma once

// Scratch state that is worth keeping between operations. Each thread has its own, made on first use
// and freed when the thread ends. Everything smaller is a local variable of its operation.

#include <cstddef>
#include <cstdint>

#include "decimal/RealTransform.h"
#include "decimal/decimal.h"

/// The next number on the stack of temporaries, with an unspecified value.
DecimalNumber dec_get_stack_var();

/// Gives back the last `count` temporaries.
void dec_restore_stack_index(int count);

/// The next buffer on the stack of the split product, with unspecified contents.
uint8_t* dec_get_stack_ptr(size_t bytes);

/// Gives back the last `count` buffers.
void dec_restore_stack_ptr(int count);

/// A stack of at most kDecimalIntStackSize small integers.
void dec_push_int(int value);
int dec_pop_int();
inline constexpr int kDecimalIntStackSize = 64;

/// Each frees some of the calling thread's state, none of which may be in use. The next use makes it
/// again.
void dec_release_temporaries();
void dec_release_fast_multiply();
void dec_release_transform();

/// After an operation has been ended by an exception thrown through it: forgets what the calling thread had
/// borrowed and frees its temporaries and buffers. No operation of the thread may still be running.
void dec_release_after_failure();

namespace orbel::decimal {

/// The calling thread's transform, with the tables of the longest one that it has made.
RealTransform& threadTransform();

/// A number borrowed from the stack of temporaries for the length of a scope.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary() { dec_restore_stack_index(1); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  operator DecimalNumber() const { return number_; }
  DecimalNumber operator->() const { return number_; }

 private:
  DecimalNumber number_ = dec_get_stack_var();
};

}  // namespace orbel::decimal
