#include "apps/spawnhost/child.h"

#include <unistd.h>

#include <array>
#include <string>

#include "apps/client/print_line.h"
#include "zem/net/schemes.h"

namespace orbel {
namespace {

enum ExitStatus { kExitNotConnected = 2, kExitNotExecuted = 3 };

constexpr size_t kLongestListenAddress = 254;
constexpr size_t kMostArguments = 127;

using Socket = std::unique_ptr<ZEMioDescriptor>;

/// The socket takes the lowest free descriptor number.
Socket connectOrExit(const ZEMstring& url) {
  Socket socket = ZEMopenIOobject(url, nullptr);
  // A refused connection still gives a descriptor.
  if (socket && socket->getPeerName()) return socket;
  printLine(stderr, "open of socket to ", url.view(), " failed...");
  _exit(kExitNotConnected);
}

Socket connectStream(int number, ZEMdirection unused, const ZEMstring& url) {
  close(number);
  Socket socket = connectOrExit(url);
  printLine(stderr, "wait for accept");
  socket->close(unused);
  return socket;
}

bool gateIsOpen = false;

bool onWriteReady(ZEMevent*, void*) {
  printLine(stdout, "write ready");
  gateIsOpen = true;
  return false;
}

void waitAtGate(ZEMioDescriptor& gate) {
  if (!gate.selectForRead(onWriteReady, nullptr)) return;
  while (!gateIsOpen) ZEMwaitForIO(kWaitForever);
}

/// Returns only when the program cannot be started.
void execute(const ZEMarray& arguments) {
  std::array<char*, kMostArguments + 1> vector{};
  for (size_t index = 0; const ZEMtype* argument = arguments->find(index); ++index) {
    if (index == kMostArguments || !argument->isString()) return;
    vector[index] = const_cast<char*>(argument->asString().c_str());
  }
  if (vector[0]) execv(vector[0], vector.data());
}

}  // namespace

const char* argumentListFault(const ZEMarray& arguments) {
  if (arguments.empty()) return "empty process arg list";
  if (arguments.size() > kMostArguments) return "more than 127 strings in the process arg list";
  for (size_t index = 0; index < arguments.size(); ++index) {
    const ZEMtype* argument = arguments->find(index);
    if (argument == nullptr) return "gap in the process arg list";
    if (!argument->isString()) return "bad type in the process arg list";
    if (argument->asString().view().find('\0') != std::string_view::npos)
      return "NUL byte in the process arg list";
  }
  return nullptr;
}

void runChild(const ZEMstring& listenAddress, const ZEMarray& arguments) {
  // One more option letter makes each open wait until its socket is connected.
  const ZEMstring url(std::string(listenAddress.c_str()).substr(0, kLongestListenAddress) + 'b');
  const Socket input = connectStream(STDIN_FILENO, ZEM_DIRECTION_WRITE, url);
  const Socket output = connectStream(STDOUT_FILENO, ZEM_DIRECTION_READ, url);
  const Socket errors = connectStream(STDERR_FILENO, ZEM_DIRECTION_READ, url);
  const Socket gate = connectOrExit(url);
  waitAtGate(*gate);
  execute(arguments);
  _exit(kExitNotExecuted);
}

}  // namespace orbel
