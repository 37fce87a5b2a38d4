#include "decimal/workspace.h"

#include <pthread.h>

#include <array>
#include <deque>
#include <new>

#include "decimal/ScratchArray.h"
#include "decimal/errors.h"

using namespace orbel::decimal;

namespace {

/// Lends its elements in stack order, and keeps them for the next borrower.
template <class T>
class LendingStack {
 public:
  T& borrow(const char* operation) {
    try {
      if (lent_ == elements_.size()) elements_.emplace_back();
    } catch (const std::bad_alloc&) {
      outOfMemory(operation);
    }
    return elements_[lent_++];
  }
  void giveBack(size_t count) { lent_ -= count; }
  void release() {
    elements_.clear();
    lent_ = 0;
  }

 private:
  std::deque<T> elements_;
  size_t lent_ = 0;
};

struct Workspace {
  LendingStack<DecimalRecord> temporaries;
  LendingStack<ScratchArray<uint8_t>> buffers;
  std::array<int, kDecimalIntStackSize> integers{};
  size_t integerCount = 0;
  RealTransform transform;
};

thread_local Workspace* current = nullptr;

/// A thread-specific key frees the workspace, where a thread_local destructor would take it from the
/// main thread before static destructors have done their arithmetic.
pthread_key_t makeCleanupKey() {
  pthread_key_t key{};
  pthread_key_create(&key, [](void* ended) {
    delete static_cast<Workspace*>(ended);
    current = nullptr;
  });
  return key;
}

Workspace& workspace() {
  if (current == nullptr) {
    static const pthread_key_t cleanupKey = makeCleanupKey();
    current = new Workspace;
    pthread_setspecific(cleanupKey, current);
  }
  return *current;
}

}  // namespace

DecimalNumber dec_get_stack_var() { return &workspace().temporaries.borrow("dec_get_stack_var"); }

void dec_restore_stack_index(int count) { workspace().temporaries.giveBack(count); }

uint8_t* dec_get_stack_ptr(size_t bytes) {
  return workspace().buffers.borrow("dec_get_stack_ptr").take(bytes, "dec_get_stack_ptr").data();
}

void dec_restore_stack_ptr(int count) { workspace().buffers.giveBack(count); }

void dec_push_int(int value) {
  Workspace& state = workspace();
  state.integers[state.integerCount++] = value;
}

int dec_pop_int() {
  Workspace& state = workspace();
  return state.integers[--state.integerCount];
}

void dec_release_temporaries() { workspace().temporaries.release(); }

void dec_release_fast_multiply() { workspace().buffers.release(); }

void dec_release_transform() { workspace().transform = RealTransform(); }

void dec_release_after_failure() {
  if (current == nullptr) return;
  current->temporaries.release();
  current->buffers.release();
  current->integerCount = 0;
}

RealTransform& orbel::decimal::threadTransform() { return workspace().transform; }
