#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "types/values/ZEMarray.h"
#include "zem/objects/definition.h"

class ZEMmethod;

namespace orbel {

/// What the interpreter derives from a method's code, and leaves with the method.
struct CodeCache {
  virtual ~CodeCache() = default;

  /// The locals, as offsets in bytes, that may hold a value that owns storage as a frame of the method goes;
  /// the others only ever hold nil or plain numbers. Without it, every local may own something.
  std::optional<std::vector<uint32_t>> owningLocals;

  /// All the locals as the code that a frame of the method runs first leaves them, when that code only
  /// starts locals: a frame made after the cache copies them in and goes on after that code. Else empty.
  std::vector<ZEMtype> startedLocals;
};

}  // namespace orbel

/// One alternative of a method: the calls that it accepts, and how it is run. Only the statistics change
/// once its class is in use.
struct ZEMinvocationData {
  ZEMinvocationData() = default;
  explicit ZEMinvocationData(const ZEMmethodDefinition& definition);

  /// The copy has a code value of its own, no statistics and no frame description, and is in no method.
  ZEMinvocationData(const ZEMinvocationData& other);
  ZEMinvocationData& operator=(const ZEMinvocationData&) = delete;
  ~ZEMinvocationData();

  bool accepts(uint32_t callSignature) const { return (anyMask & (signature ^ callSignature)) == 0; }

  bool hasBody() const {
    return invocationMode == ZEM_INVOKE_QAL2_INTERPRET ? entry.code != nullptr : entry.function != nullptr;
  }

  int32_t setFrameDescription(const ZEMinstanceVarDescr* description);

  /// Fills `localVariables` from [name, declared type, storage type] triples. Gives their number, or -1
  /// with nothing changed when one has another shape.
  int32_t setVariableDescriptions(const ZEMarray& triples);

  const ZEMmethod* method = nullptr;  ///< the owner
  ZEMinvocationData* next = nullptr;  ///< the alternative to try after this one
  uint32_t signature = 0;
  uint32_t anyMask = 0;
  uint32_t stackSize = 0;
  int32_t invocationMode = 0;
  ZEMmethodEntry entry{};  ///< owns `code`

  /// Never null once the alternative is in a method.
  ZEMallocateFrame allocateFrame = nullptr;
  ZEMfreeFrame freeFrame = nullptr;

  const ZEMinstanceVarDescr* frameDescription = nullptr;
  ZEMarray localVariables;
  ZEMarray constants;  ///< read by interpreted code
  ZEMarray globals;    ///< read and written by interpreted code

  /// Made at the first slice, after which the code, `constants` and `globals` must not be replaced.
  std::unique_ptr<orbel::CodeCache> codeCache;
  std::atomic<bool> hasCodeCache{false};

  /// Every kernel thread writes the statistics, so they keep clear of the fields that all of them read.
  static constexpr size_t kCacheLineSize = 64;
  alignas(kCacheLineSize) std::atomic<uint64_t> totalTicks{0};
  std::atomic<uint32_t> totalSlices{0};
  std::atomic<uint32_t> totalInvocations{0};
};

/// A frame of `stackSize` / 16 nil values.
void* defaultAllocateFrame(const ZEMinvocationData* alternative);
void defaultFreeFrame(const ZEMinvocationData* alternative, void* frame);
