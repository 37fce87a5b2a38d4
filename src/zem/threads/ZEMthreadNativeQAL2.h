#pragma once

#include "zem/threads/ZEMthreadController.h"

/// Runs a thread in slices, through the execution queue. Each slice goes by the invocation mode of the
/// current frame, so compiled, interpreted and direct methods can call one another.
class ZEMthreadNativeQAL2 : public ZEMthreadController {
 public:
  using ZEMthreadController::ZEMthreadController;

  void resume() final;
  void runSlice() final;
  const char* description() const override { return "High-performance native QAL2 Thread"; }
};

/// The same for a thread whose first method is interpreted.
class ZEMthreadInterpretQAL2 final : public ZEMthreadNativeQAL2 {
 public:
  using ZEMthreadNativeQAL2::ZEMthreadNativeQAL2;

  const char* description() const override { return "Interpreted QAL2-ANF Thread"; }
};
