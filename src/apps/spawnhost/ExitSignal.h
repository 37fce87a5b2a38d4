#pragma once

#include <memory>

#include "utils/base/unique_fd.h"
#include "zem/threads/ZEMioEvent.h"

namespace orbel {

/// Turns SIGCHLD into a note and into the end of the current ZEMwaitForIO, which a signal alone would not
/// end. A process has at most one.
class ExitSignal {
 public:
  /// Null, after a message, when there is no descriptor to spare.
  static std::unique_ptr<ExitSignal> install();

  /// Restores the signal's default action, withdraws the registration and closes the pipe.
  ~ExitSignal();

  /// Whether the signal has arrived since the last call.
  bool take();

 private:
  ExitSignal(UniqueFd readEnd, UniqueFd writeEnd);

  const UniqueFd readEnd_;
  const UniqueFd writeEnd_;
  ZEMioEvent wakeUp_;
};

}  // namespace orbel
