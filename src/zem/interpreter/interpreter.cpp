#include "zem/interpreter/interpreter.h"

#include <mutex>
#include <optional>

#include "utils/base/compiler_hints.h"
#include "zem/interpreter/Slice.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/interpreter/owning_locals.h"
#include "zem/interpreter/trace.h"
#include "zem/objects/ZEMinvocationData.h"
#include "zem/threads/ZEMthread.h"

namespace orbel {
namespace {

/// The programs of one method. Few methods ever need the observed one.
class Programs : public CodeCache {
 public:
  Programs(const ZEMthread& thread, const ZEMtype& code)
      : instanceCells_(instanceCellCount(thread)),
        fast_(code, *thread.callStack->method, instanceCells_, Program::Form::Fast) {
    owningLocals = localsThatMayOwn(fast_.instructions(), *thread.callStack->method);
    const uint32_t bytes = thread.callStack->method->stackSize;
    if (bytes % sizeof(ZEMtype) == 0) startedLocals = fast_.startedLocals(bytes / sizeof(ZEMtype));
  }

  static Programs& of(const ZEMthread& thread, const ZEMtype& code) {
    ZEMinvocationData& method = *thread.callStack->method;
    if (!method.hasCodeCache.load(std::memory_order_acquire)) [[unlikely]]
      make(thread, code);
    return static_cast<Programs&>(*method.codeCache);
  }

  const Program& fast() const { return fast_; }

  /// Made once for each method, at its first slice.
  ORBEL_NOINLINE static void make(const ZEMthread& thread, const ZEMtype& code) {
    ZEMinvocationData& method = *thread.callStack->method;
    static std::mutex translating;
    const std::lock_guard guard(translating);
    if (!method.codeCache) method.codeCache = std::make_unique<Programs>(thread, code);
    method.hasCodeCache.store(true, std::memory_order_release);
  }
  /// Of the class that defines the method, whichever object runs it.
  uint32_t instanceCells() const { return instanceCells_; }

  const Program& observed(const ZEMthread& thread, const ZEMtype& code) {
    std::call_once(observedMade_, [&] {
      observed_.emplace(code, *thread.callStack->method, instanceCellCount(thread), Program::Form::Observed);
    });
    return *observed_;
  }

 private:
  const uint32_t instanceCells_;
  const Program fast_;
  std::optional<Program> observed_;
  std::once_flag observedMade_;
};

}  // namespace

const Program* programToCarryOn(const ZEMthread& thread, bool hasInstance) {
  const ZEMinvocationData& method = *thread.callStack->method;
  if (method.invocationMode != ZEM_INVOKE_QAL2_INTERPRET || qal2Out.enabled(kLogTrace)) return nullptr;
  Programs& programs = Programs::of(thread, *method.entry.code);
  return hasInstance || programs.instanceCells() == 0 ? &programs.fast() : nullptr;
}

namespace {

int interpret(ZEMthread* thread, const ZEMtype& code, ZEMsliceTimer* timer) {
  void* instanceData = thread->getInstanceData();
  Programs& programs = Programs::of(*thread, code);
  const bool lacksInstance = instanceData == nullptr && programs.instanceCells() > 0;
  const Program& program =
      lacksInstance || qal2Out.enabled(kLogTrace) ? programs.observed(*thread, code) : programs.fast();
  // The observed program runs the starts itself, first, as it does in locals that are all nil: it reads none
  // of those locals before.
  const ZEMinvocationFrame& frame = *thread->callStack;
  const Step* first = program.entryAt(frame.programCounter, frame.startedLocals());
  return first != nullptr ? Slice(*thread, program, instanceData, timer).run(first) : Slice::kFailed;
}

}  // namespace
}  // namespace orbel

int qal2Interpreter(ZEMthread* thread, const ZEMtype& code) {
  return orbel::interpret(thread, code, nullptr);
}

int qal2Interpreter(ZEMthread* thread, const ZEMtype& code, ZEMsliceTimer& timer) {
  return orbel::interpret(thread, code, &timer);
}
