#pragma once

// Code words are translated once per method into steps, in which everything that does not depend on
// values has been checked and looked up. An instruction that cannot run becomes a step that says why,
// so malformed code still fails only when execution gets there.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "bytecode/operands.h"
#include "types/values/ZEMtype.h"
#include "zem/interpreter/decoding.h"

class ZEMbuiltinNode;
class ZEMclass;
struct ZEMinvocationData;

namespace orbel {

/// The most cells that one instruction names: a function's result and its arguments.
inline constexpr size_t kMaxCellOperands = 1 + kMaxCallArguments;

/// A cell, as an offset from one of a slice's base addresses. Registers and globals have no fixed base:
/// a Bind step ahead of the instruction sets one for them, so that no other access has to test a kind.
struct Slot {
  enum Base : uint8_t {
    kLocals,
    kInstance,
    kConstants,
    kFirstBound,
    kBaseCount = kFirstBound + kMaxCellOperands
  };

  uint32_t offset = 0;  ///< In bytes.
  uint8_t base = kLocals;
  bool pointsToReadOnly = false;  ///< Any pointer in the cell comes from a read-only lookup.

  bool operator==(const Slot&) const = default;
};

constexpr uint8_t actionOf(Opcode opcode) { return static_cast<uint8_t>(opcode); }

/// What a step does: an opcode's number, or one of these.
enum Action : uint8_t {
  kBindRegister = 100,  ///< Sets the base of slot 0 to the register of the operand word `literal`.
  kBindGlobal,          ///< Sets it to `global`, under the lock of the globals.
  kInitPlain,           ///< INIT_AS_TYPE of a kind whose default value is all zero bits.
  kObserveBefore,       ///< Resolves the operands by their words, and traces.
  kObserveAfter,
  kBadOpcode,
  kBadOperand,  ///< `literal` is the operand word.
  kBadType,     ///< `literal` is the type.
  kBadCall,
  // A set that only ever carries the arguments of calls and sends, in runs of code that keep to one slice,
  // is never built: its INIT_AS_TYPE, LOGICAL_OR_EQUALS and CALL_METHOD or SEND gather the arguments in the
  // slice instead, and a send puts them straight into the message's array.
  kStartArguments,
  kAddArgument,
  kCallWithArguments,
  kSendWithArguments,
  kSendAndWaitWithArguments,
  /// INIT_AS_TYPE of locals to kinds whose default is all zero bits, one after the other: `run` names
  /// them among the program's cell starts.
  kInitLocals,
  /// The same in the code that a frame runs first, once, whose locals are nil as in every new frame: it
  /// only sets the kinds other than nil.
  kInitFreshLocals,
  /// The kBindRegister of an argument that the next four steps check against int32 and copy into a local
  /// of that kind: TYPE_CHECK, kInitPlain, kBindRegister and PLUS_EQUALS. When the argument holds an int32
  /// and the local owns nothing, it does all of that at once; else it binds and they run.
  kReadArgument,
  /// A binary operation (ADD to LOGICAL_XOR, in their order) whose next step is a STORE of its result:
  /// it also stores the result into `stored` and goes on after the STORE, or else lets the STORE run, when
  /// the value there owns something or is a pointer.
  kOperateAndStore,
  kOperateAndStoreLast = kOperateAndStore + (actionOf(Opcode::LogicalXor) - actionOf(Opcode::Add)),
  /// A binary operation, comparison or compound assignment (ADD to LOGICAL_XOR_EQUALS, by their opcodes)
  /// whose right operand is an int32 constant, which `literal` holds. It computes an int32 left operand
  /// with it directly, and any other as its opcode does. The constant is not 0, nor -1 for a division.
  kByConstant,
  kByConstantLast = kByConstant + (actionOf(Opcode::LogicalXorEquals) - actionOf(Opcode::Add)),
  /// A kOperateAndStore whose right operand is such a constant.
  kOperateAndStoreByConstant,
  kOperateAndStoreByConstantLast = kOperateAndStoreByConstant + (kOperateAndStoreLast - kOperateAndStore),
  /// A PLUS_EQUALS or MINUS_EQUALS by a constant, as kByConstant, whose next step is a JUMP: it goes on at
  /// the jump's target itself, as a loop steps its counter and goes back to its test.
  kAddAndJump,
  kSubtractAndJump,
  /// A kAddAndJump or kSubtractAndJump whose jump goes to the comparison of the same counter with a constant
  /// that takes a jump of its own: it makes that comparison too, when the counter holds an int32. By the
  /// comparison's opcode, from EQUALS.
  kAddAndTest,
  kAddAndTestLast = kAddAndTest + (actionOf(Opcode::GreaterThanEquals) - actionOf(Opcode::Equals)),
  kSubtractAndTest,
  kSubtractAndTestLast = kSubtractAndTest + (kAddAndTestLast - kAddAndTest),
};

/// The step's action with its right operand `literal`, or with its result stored, or both.
constexpr uint8_t byConstant(uint8_t action) {
  return static_cast<uint8_t>(action >= kOperateAndStore && action <= kOperateAndStoreLast
                                  ? action - kOperateAndStore + kOperateAndStoreByConstant
                                  : action - actionOf(Opcode::Add) + kByConstant);
}
constexpr uint8_t andStore(Opcode opcode) {
  return static_cast<uint8_t>(actionOf(opcode) - actionOf(Opcode::Add) + kOperateAndStore);
}

/// A local that kInitLocals starts.
struct LocalStart {
  uint32_t offset;  ///< In bytes.
  uint32_t type;
};

/// The method that a call of a constant name found last, for the next call from an object of the same class
/// with arguments of the same kinds, while the methods' version stays. Kernel threads read and fill it at
/// once without a lock: a reader takes it only when its sequence number is even and unchanged across the
/// read, and a writer that finds another one at work leaves it be. A copy starts empty.
class CallSiteCache {
 public:
  struct Found {
    ZEMinvocationData* method = nullptr;
    uint32_t level = 0;
  };

  CallSiteCache() = default;
  CallSiteCache(const CallSiteCache&) {}
  CallSiteCache& operator=(const CallSiteCache&) { return *this; }

  /// Whether the cache holds a method for the key, which it then gives in `found`.
  bool find(const ZEMclass* objectClass, uint64_t version, uint64_t kinds, Found& found) const {
    // A field that shows a writer's store shows its move of the sequence number too, which the second
    // reading of that number then sees.
    constexpr auto acquire = std::memory_order_acquire;
    const uint32_t before = sequence_.load(acquire);
    const bool same = objectClass_.load(acquire) == objectClass && version_.load(acquire) == version &&
                      kinds_.load(acquire) == kinds;
    found = {method_.load(acquire), level_.load(acquire)};
    return same && found.method != nullptr && (before & 1) == 0 &&
           sequence_.load(std::memory_order_relaxed) == before;
  }

  void remember(const ZEMclass* objectClass, uint64_t version, uint64_t kinds, Found found) {
    constexpr auto release = std::memory_order_release;
    uint32_t before = sequence_.load(std::memory_order_relaxed);
    if ((before & 1) != 0 ||
        !sequence_.compare_exchange_strong(before, before + 1, std::memory_order_acquire))
      return;
    objectClass_.store(objectClass, release);
    version_.store(version, release);
    kinds_.store(kinds, release);
    method_.store(found.method, release);
    level_.store(found.level, release);
    sequence_.store(before + 2, release);
  }

 private:
  std::atomic<uint32_t> sequence_{0};
  std::atomic<const ZEMclass*> objectClass_{nullptr};
  std::atomic<uint64_t> version_{0};
  std::atomic<uint64_t> kinds_{0};
  std::atomic<ZEMinvocationData*> method_{nullptr};
  std::atomic<uint32_t> level_{0};
};

/// What a step needs only when it leaves the loop.
struct Origin {
  DecodedInstruction decoded;
  uint32_t line = 0;        ///< Of the last DEBUG_LINE that was left out before it, if any.
  std::vector<Slot> slots;  ///< Of all the operands that name cells.
  const ZEMbuiltinNode* builtin = nullptr;
  /// Of a kCallWithArguments whose name is a constant.
  mutable CallSiteCache callSite;
};

struct Step {
  uint8_t action = kBadOpcode;
  uint32_t literal = 0;
  std::array<Slot, 3> slots{};  ///< The first of the origin's.
  union {
    const Step* target = nullptr;  ///< Of a jump, or of the jump that follows a comparison.
    ZEMtype* global;
    const char* fileName;  ///< Of DEBUG_FILE with a constant string.
    struct {
      uint32_t offset;
      uint8_t base;
    } stored;  ///< Of kOperateAndStore: the Slot of the STORE's destination.
    struct {
      uint32_t first;
      uint32_t count;
    } run;
  };
  const Origin* origin = nullptr;
};

/// The steps of one method. It never changes, so any number of kernel threads may run it.
class Program {
 public:
  enum class Form {
    Fast,     ///< Without the instructions that only note a line.
    Observed  ///< Every instruction between kObserve steps: for tracing, and when instance data is missing.
  };

  Program(const ZEMtype& code, const ZEMinvocationData& method, uint32_t instanceCells, Form form);

  /// The first step of the instruction at a position where a slice starts, or null.
  const Step* stepAt(uint32_t position) const {
    if (position == 0) return steps_.data();
    const uint32_t entry = position < entries_.size() ? entries_[position] : kNoEntry;
    return entry != kNoEntry ? &steps_[entry] : nullptr;
  }

  /// Where a slice of a frame starts: as stepAt, except that a frame whose locals were made as
  /// startedLocals gives them goes on after the step that would start them.
  const Step* entryAt(uint32_t position, bool startedLocals) const {
    return position == 0 && startedLocals ? steps_.data() + skippedWhenStarted_ : stepAt(position);
  }

  /// The `cells` locals as a frame's first step leaves them in locals that are all nil, when that step starts
  /// locals of the frame's own and does nothing else; else empty.
  std::vector<ZEMtype> startedLocals(uint32_t cells) const;

  const ZEMtype* constants() const { return constants_.data(); }
  const LocalStart* localStarts() const { return localStarts_.data(); }

  /// The decoded instructions, in the order in which the steps were made from them.
  const std::vector<Origin>& instructions() const { return origins_; }

  /// Shared by all programs that have the same globals.
  std::mutex& globalsLock() const { return globalsLock_; }

  /// The file that all DEBUG_FILE instructions of a fast program name, which then has no steps for them:
  /// a slice notes the file as it enters the program. Null when they name none or several.
  const char* file() const { return file_; }

 private:
  class Translation;

  std::vector<Origin> origins_;
  std::vector<Step> steps_;
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  bool hasEntry(uint32_t position) const {
    return position < entries_.size() && entries_[position] != kNoEntry;
  }

  std::vector<uint32_t> entries_;   ///< By position, its step or kNoEntry: every slice starts with a look-up.
  std::vector<ZEMtype> constants_;  ///< Those that the steps use.
  std::vector<LocalStart> localStarts_;
  std::mutex& globalsLock_;
  const char* file_ = nullptr;
  uint32_t skippedWhenStarted_ = 0;  ///< 1 when the first step is a kInitFreshLocals
};

}  // namespace orbel
