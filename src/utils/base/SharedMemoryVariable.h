#pragma once

// A shared variable is a named value that other processes can read and assign through the segment
// file. It lives in process memory until its root gets a segment, and then moves there. Either way it
// is reached through one pointer, so its users never test which.
//
//   SharedMemoryVariableNode cacheNode(sharedVariableRoot, "cache");
//   SMV_StandaloneNumeric<uint64_t> hits(cacheNode, "hits");
//   hits.increment();

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/base/SharedMemorySegment.h"
#include "utils/base/VariableRecord.h"

class SharedMemoryVariableNode;

/// Where a variable hangs: at the top level of a root, or under a node, which must outlive it. With
/// null the variable stays private to the process.
struct VariableParent {
  VariableParent(std::nullptr_t) {}
  VariableParent(SharedMemorySegment* segment) : root(segment) {}
  VariableParent(SharedMemorySegment& segment) : root(&segment) {}
  VariableParent(SharedMemoryVariableNode* parent) : node(parent) {}
  VariableParent(SharedMemoryVariableNode& parent) : node(&parent) {}

  SharedMemorySegment* root = nullptr;
  SharedMemoryVariableNode* node = nullptr;
};

class SharedMemoryVariable {
 public:
  /// A variable without storage of its own: it has no record until it is bound. The name is copied.
  SharedMemoryVariable(VariableParent parent, std::string_view name, VariableType type, uint32_t valueSize);
  SharedMemoryVariable(const SharedMemoryVariable&) = delete;
  SharedMemoryVariable& operator=(const SharedMemoryVariable&) = delete;

  /// Leaves the pending list. A record in the segment stays there.
  virtual ~SharedMemoryVariable();

  const std::string& variableName() const { return name_; }
  VariableType variableType() const { return type_; }
  VariableRecord* record() const { return record_.load(std::memory_order_acquire); }
  bool isBound() const { return bound_; }

  /// Writes "/outer/inner", the variable's ancestors, or its own name when it has none. Returns the
  /// length written.
  size_t pathName(char* buffer, size_t length) const;

 protected:
  /// A variable that starts in `image`. The derived constructor ends with `enlist` and its destructor
  /// calls `retire`, so that the root sees the variable only while the image is valid.
  SharedMemoryVariable(VariableParent parent, std::string_view name, VariableType type, uint32_t valueSize,
                       VariableRecord* image);
  void enlist();
  void retire();

  /// Copies the current value into the record that the variable is about to move to.
  virtual void bind(VariableRecord* /*record*/) {}

  /// Uses the record of `target` from now on, wherever that moves, and for as long as `target` lives.
  void shareRecordOf(SharedMemoryVariable& target);

 private:
  friend class SharedMemorySegment;

  void useRecord(VariableRecord* record);
  void stopSharing();
  void leaveQueue();

  std::atomic<VariableRecord*> record_;
  VariableRecord* ownRecord_;  ///< Differs from `record_` only while the variable is an alias.
  SharedMemoryVariable* parent_;
  SharedMemorySegment* root_;
  std::string name_;
  uint32_t valueSize_;
  VariableType type_;
  std::atomic<bool> bound_ = false;
  bool queued_ = false;
  SharedMemoryVariable* aliasOf_ = nullptr;
  std::vector<SharedMemoryVariable*> aliases_;
};

/// Groups the variables of one component.
class SharedMemoryVariableNode : public SharedMemoryVariable {
 public:
  SharedMemoryVariableNode(VariableParent parent, std::string_view name)
      : SharedMemoryVariable(parent, name, VariableType::Node, static_cast<uint32_t>(name.size())) {}
};

/// An integer variable. Accesses are relaxed atomics, and additions wrap.
template <typename T>
class SMV_StandaloneNumeric : public SharedMemoryVariable {
  static_assert(std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));

 public:
  SMV_StandaloneNumeric(VariableParent parent, std::string_view name, T initial = 0)
      : SharedMemoryVariable(parent, name, kType, sizeof(T), &image_) {
    set(initial);
    enlist();
  }
  ~SMV_StandaloneNumeric() override { retire(); }

  T get() const { return cell(record()).load(std::memory_order_relaxed); }
  void set(T value) { cell(record()).store(value, std::memory_order_relaxed); }

  /// A plain load and store: cheap, but of two simultaneous increments one may be lost.
  void increment(T amount = 1) {
    using Unsigned = std::make_unsigned_t<T>;
    const auto word = cell(record());
    const auto sum =
        static_cast<Unsigned>(word.load(std::memory_order_relaxed)) + static_cast<Unsigned>(amount);
    word.store(static_cast<T>(sum), std::memory_order_relaxed);
  }

  /// Loses no update. Returns the new value.
  T atomicAdd(T amount) { return cell(record()) += amount; }

  /// The value as an atomic, for other orderings and operations. Valid until the variable moves.
  std::atomic_ref<T> atomic() const { return cell(record()); }

  /// Makes both variables read and write the word of `target`.
  void aliasTo(SMV_StandaloneNumeric& target) { shareRecordOf(target); }

 protected:
  void bind(VariableRecord* record) override { cell(record).store(get(), std::memory_order_relaxed); }

 private:
  static constexpr VariableType kType =
      sizeof(T) == 4 ? (std::is_signed_v<T> ? VariableType::Int32 : VariableType::Uint32)
                     : (std::is_signed_v<T> ? VariableType::Int64 : VariableType::Uint64);

  static std::atomic_ref<T> cell(VariableRecord* record) {
    return std::atomic_ref<T>(*static_cast<T*>(static_cast<void*>(record)));
  }

  alignas(uint64_t) VariableRecord image_{};
};

/// A text variable. It holds N + 11 bytes less its name's length until it is bound, and more than N
/// after that. Writers and readers in one process must exclude each other themselves.
template <uint32_t N>
class SMV_StandaloneString : public SharedMemoryVariable {
 public:
  SMV_StandaloneString(VariableParent parent, std::string_view name, std::string_view initial = {})
      : SharedMemoryVariable(parent, name, VariableType::Text, N, reinterpret_cast<VariableRecord*>(image_)) {
    record()->fields.blockLength = sizeof image_;
    record()->fields.nameLength = static_cast<uint16_t>(variableName().size() + 1);
    if (!initial.empty()) setText(initial);
    enlist();
  }
  ~SMV_StandaloneString() override { retire(); }

  std::string_view text() const { return record()->text(); }

  /// Cuts a text that does not fit. Safe in a signal handler.
  void setText(std::string_view text) { record()->setText(text); }

 protected:
  void bind(VariableRecord* record) override { record->setText(text()); }

 private:
  static constexpr uint32_t kImageOverhead = 80;

  alignas(uint64_t) char image_[N + kImageOverhead]{};
};
