#include "apps/spawnhost/Launcher.h"

#include <sys/wait.h>

#include <utility>

#include "apps/client/print_line.h"
#include "apps/client/service.h"
#include "apps/spawnhost/child.h"
#include "types/system/kernel_threads.h"
#include "types/system/run_control.h"
#include "types/system/signals.h"
#include "types/values/printing.h"

namespace orbel {
namespace {

enum Argument : ARRAY_SUBSCRIPT_t { kListenAddress, kProcessArguments, kNotifyTarget, kContext };

constexpr char kExecIdKey[] = "EXEC_ID";
constexpr char kExitReportMethod[] = "_noteProcessTerminated";
constexpr pid_t kNoProcess = -1;

void printRequest(const Envelope& request) {
  printLine(stdout, "args=", Shown{request.arguments});
  printLine(stdout, "fromObj=", Shown{request.fromObject});
  printLine(stdout, "context=", Shown{request.context});
  printLine(stdout, "user=", Shown{request.userName});
}

pid_t refuse(const char* reason) {
  printLine(stderr, reason);
  return kNoProcess;
}

ZEMtype takeEntry(ZEMarray& byPid, pid_t pid) {
  ZEMtype entry = std::as_const(byPid)[pid];
  byPid.makeUnique().removeElement(pid);
  return entry;
}

/// A broken connection shows at the next receive.
void sendUnchecked(ZEMapi& api, const ZEMtype& destination, const char* method, const ZEMarray& arguments) {
  static_cast<void>(api.performCall(destination, method, arguments));
}

}  // namespace

void Launcher::createProcess(ZEMapi& api, Envelope& request) {
  // A context that is no assoc draws a bad-type report, and then stands for the ID itself.
  const ZEMtype execId = request.arguments[ARRAY_SUBSCRIPT_t{kContext}][kExecIdKey];
  printRequest(request);
  const pid_t pid = startChild(api, request);
  if (pid != kNoProcess) {
    execIdByPid[pid] = execId;
    notifyTargetByPid[pid] = argumentOf(request, kNotifyTarget);
  }
  sendUnchecked(api, request.fromObject, kReplyMethod, ZEMarray::of({pid, execId}));
}

pid_t Launcher::startChild(const ZEMapi& api, const Envelope& request) {
  const ZEMtype& listenAddress = argumentOf(request, kListenAddress);
  const ZEMtype& arguments = argumentOf(request, kProcessArguments);
  if (!listenAddress.isString()) return refuse("bad type for listen address");
  if (!arguments.isArray()) return refuse("bad type for process arg list");
  if (const char* fault = argumentListFault(arguments.asArray())) return refuse(fault);
  // The child would connect to the address as cut at the byte.
  if (listenAddress.asString().view().find('\0') != std::string_view::npos)
    return refuse("NUL byte in the listen address");
  const pid_t pid = forkWithoutService(api);
  if (pid == 0) runChild(listenAddress.asString(), arguments.asArray());
  return pid;
}

pid_t Launcher::forkWithoutService(const ZEMapi& api) {
  // Output still in a buffer would reach the requester through the child.
  std::fflush(nullptr);
  // A signal that is meant for the child must not find the service's handler there.
  const ZEMhandledSignalsBlocked heldBack;
  const pid_t pid = fork();
  if (pid != 0) return pid;

  for (const int number : {SIGTERM, SIGINT}) ZEMrestoreDefaultAction(number);
  stopFlag.set(ZEM_RUNNING);
  exitSignal_.reset();
  // The descriptor's own close would shut the connection down for the service too.
  close(static_cast<int>(api.connection->descriptor->descriptorNumber));
  return 0;
}

void Launcher::reportEndedChildren(ZEMapi& api) {
  if (!exitSignal_->take()) return;
  printLine(stderr, "Got signal for dead child...");
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    printLine(stdout, "pid ", pid, " died, status=", status);
    sendUnchecked(api, takeEntry(notifyTargetByPid, pid), kExitReportMethod,
                  ZEMarray::of({pid, status, takeEntry(execIdByPid, pid)}));
  }
}

}  // namespace orbel
