#include "apps/spawnhost/ExitSignal.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "types/system/signals.h"

namespace orbel {
namespace {

std::atomic<bool> exitPending{false};
std::atomic<int> wakeUpDescriptor{-1};

void onChildExit(int, siginfo_t*, void*) {
  const int savedError = errno;
  exitPending = true;
  // A pipe too full for this byte ends the wait just as well.
  [[maybe_unused]] const ssize_t written = write(wakeUpDescriptor, "", 1);
  errno = savedError;
}

bool onWakeUp(ZEMevent* event, void*) {
  char bytes[PIPE_BUF];
  [[maybe_unused]] const ssize_t count = read(static_cast<int>(event->when), bytes, sizeof bytes);
  registerSelectEvent(static_cast<ZEMioEvent*>(event));
  return true;
}

}  // namespace

std::unique_ptr<ExitSignal> ExitSignal::install() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::perror("pipe");
    return nullptr;
  }
  return std::unique_ptr<ExitSignal>(new ExitSignal(UniqueFd(ends[0]), UniqueFd(ends[1])));
}

ExitSignal::ExitSignal(UniqueFd readEnd, UniqueFd writeEnd)
    : readEnd_(std::move(readEnd)),
      writeEnd_(std::move(writeEnd)),
      wakeUp_(0, ZEMioMode::Read, readEnd_.get(), onWakeUp, nullptr, nullptr) {
  wakeUpDescriptor = writeEnd_.get();
  ZEMhandleSignal(SIGCHLD, onChildExit);
}

ExitSignal::~ExitSignal() { ZEMrestoreDefaultAction(SIGCHLD); }

bool ExitSignal::take() { return exitPending.exchange(false); }

}  // namespace orbel
