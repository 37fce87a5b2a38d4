#include "apps/client/service.h"

#include <poll.h>

#include <cerrno>

#include "apps/client/command_line.h"
#include "types/system/debug_flags.h"
#include "types/system/kernel_threads.h"
#include "types/system/signals.h"
#include "types/values/ZEMarray.h"

void onTerminationSignal(int number, siginfo_t*, void*) {
  stopFlag.set(ZEM_STOP_REQUESTED);
  ZEMrestoreDefaultAction(number);
}

namespace orbel {

void initializeService() {
  openClosedStandardStreams();
  // The runtime's own stop handler must not run in between: its state would read as a lost connection.
  const ZEMhandledSignalsBlocked heldBack;
  ZEMinitDebugInfo();
  for (const int number : {SIGTERM, SIGINT}) ZEMhandleSignal(number, onTerminationSignal);
}

void pauseUnlessStopped(std::chrono::seconds length) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + length;
  sigset_t usualMask;
  pthread_sigmask(SIG_SETMASK, nullptr, &usualMask);
  // Signals come only during the poll, so that a stop cannot slip in after the test.
  const ZEMhandledSignalsBlocked heldBack;
  for (std::chrono::nanoseconds left = length; left.count() > 0 && !ZEMstopRequested();
       left = end - Clock::now()) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    const timespec limit{seconds.count(), (left - seconds).count()};
    ppoll(nullptr, 0, &limit, &usualMask);
  }
}

std::optional<Envelope> receiveEnvelope(ZEMapi& api, bool* abridged) {
  Envelope envelope;
  int32_t error = 0;
  const int result =
      ZEMapiReceiveResult(api, &envelope.methodName, &envelope.arguments, &envelope.fromObject,
                          &envelope.destination, &envelope.context, &envelope.userName, &error);
  const bool cut = result != 0 && error == ENOMEM;
  if (abridged != nullptr) *abridged = cut;
  if (result != 0 && !(cut && abridged != nullptr)) return std::nullopt;
  return envelope;
}

bool invokes(const Envelope& request, const char* method) {
  return request.methodName.isString() && request.methodName.asString().view() == method;
}

const ZEMtype& argumentOf(const Envelope& request, ARRAY_SUBSCRIPT_t index) {
  return request.arguments.isArray() ? request.arguments.asArray()[index] : sharedNilValue;
}

}  // namespace orbel
