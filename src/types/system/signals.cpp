#include "types/system/signals.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "types/system/debug_flags.h"
#include "types/values/counter_table.h"
#include "utils/logging/log.h"

namespace {

constinit std::atomic<unsigned> savedDebugFlags = ZEM_DEBUG_EVERYTHING;
constinit std::atomic<void (*)()> stopHook = nullptr;

class ErrnoPreserved {
 public:
  ~ErrnoPreserved() { errno = saved_; }

 private:
  int saved_ = errno;
};

/// Standard error, through a buffer on the stack.
class HandlerOutput {
 public:
  ~HandlerOutput() { flush(); }

  HandlerOutput& operator<<(std::string_view text) {
    for (const char c : text) {
      if (used_ == buffer_.size()) flush();
      buffer_[used_++] = c;
    }
    return *this;
  }

 private:
  void flush() {
    for (size_t done = 0; done < used_;) {
      const ssize_t written = write(STDERR_FILENO, buffer_.data() + done, used_ - done);
      if (written < 0 && errno != EINTR) break;
      if (written > 0) done += written;
    }
    used_ = 0;
  }

  std::array<char, 1024> buffer_;
  size_t used_ = 0;
};

/// A text is read from its variable, since a string value would allocate.
void writeCounterValue(HandlerOutput& out, ZEMprofileRecord& record) {
  const auto* variable = dynamic_cast<const SharedMemoryVariable*>(&record);
  if (variable != nullptr && variable->variableType() == VariableType::Text) {
    out << ZEMtypeName(ZEM_STRING) << " \"" << variable->record()->text() << "\"";
    return;
  }
  const ZEMtype count = record.value();
  std::array<char, 24> digits;
  const bool isSigned = count.type == ZEM_INT32 || count.type == ZEM_INT64;
  const char* end = isSigned ? std::to_chars(digits.begin(), digits.end(), count.toNumber<int64_t>()).ptr
                             : std::to_chars(digits.begin(), digits.end(), count.toNumber<uint64_t>()).ptr;
  out << ZEMtypeName(count.type) << " " << std::string_view(digits.data(), end);
}

void dumpCountersFromHandler() {
  HandlerOutput out;
  orbel::writeCounterTable(out, [&](ZEMprofileRecord& record) { writeCounterValue(out, record); });
}

std::string_view stopReasonOf(int number) {
  if (number == SIGINT) return "INT signal received";
  return number == SIGTERM ? "TERM signal received" : "unexpected signal received";
}

void setDisposition(int number, void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigaction(number, &action, nullptr);
}

}  // namespace

void ZEMinstallSignalHandlers() {
  savedDebugFlags = ZEM_DEBUG_EVERYTHING;
  setDisposition(SIGPIPE, SIG_IGN);
  ZEMhandleSignal(SIGTERM, ZEMonStopSignal);
  ZEMhandleSignal(SIGINT, ZEMonStopSignal);
  ZEMhandleSignal(SIGUSR1, ZEMonDebugToggleSignal);
  ZEMhandleSignal(SIGUSR2, ZEMonUser2Signal);
}

void ZEMhandleSignal(int number, ZEMsignalHandler handler) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigaction(number, &action, nullptr);
}

void ZEMrestoreDefaultAction(int number) { setDisposition(number, SIG_DFL); }

void ZEMonStopSignal(int number, siginfo_t*, void*) {
  const ErrnoPreserved preserved;
  const std::string_view reason = stopReasonOf(number);
  stopReason.setText(reason);
  logFromSignalHandler(appOut, kLogInfo, ORBEL_LOG_SITE, reason);
  stopFlag.set(ZEM_SHUTDOWN_REQUESTED);
  ZEMrestoreDefaultAction(number);
  if (const auto hook = stopHook.load()) hook();
}

void ZEMonDebugToggleSignal(int, siginfo_t*, void*) {
  logFromSignalHandler(appOut, kLogInfo, ORBEL_LOG_SITE, "SIGUSR1 received");
  debugFlag.set(savedDebugFlags.exchange(debugFlag.get()));
}

void ZEMonUser2Signal(int, siginfo_t*, void*) {
  const ErrnoPreserved preserved;
  logFromSignalHandler(appErr, kLogInfo, ORBEL_LOG_SITE, "SIGUSR2 received");
  dumpCountersFromHandler();
  logFromSignalHandler(appErr, kLogInfo, ORBEL_LOG_SITE, "Memory Leak Test not in use");
}

void ZEMsetStopHook(void (*hook)()) { stopHook = hook; }
