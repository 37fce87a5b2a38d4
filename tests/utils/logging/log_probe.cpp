// A program that logs, for the tests that watch one from outside. Its first word names the scene.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "utils/base/CircularBufferManager.h"
#include "utils/base/file_names.h"
#include "utils/logging/LogManager.h"
#include "utils/time/clock.h"

namespace {

constexpr int kManyLines = 5000;

/// Logs during the destruction of static objects, when it is switched on.
struct Farewell {
  ~Farewell() {
    if (wanted) ORBEL_LOG(appOut, kLogInfo, "farewell");
  }
  bool wanted = false;
} farewell;

void manyLines() {
  stdoutLogManager->setTextFlags(0);
  for (int n = 0; n < kManyLines; ++n) ORBEL_LOG(appOut, kLogInfo, "a line long enough to fill a pipe: ", n);
  farewell.wanted = true;
}

/// One line for each time on the input, which it shows both in its prefix and through %N.
void times() {
  static uint64_t now;
  useTimeSource(&now);
  stdoutLogManager->setTextFlags(kLogShowDate | kLogShowTime);
  while (std::cin >> now) {
    LogMessageRecord record(*stdoutLogManager, kLogInfo, ORBEL_LOG_SITE);
    record.appendElement(LogElement::holding(now, LogElementType::Uint64), "%N").writeLine();
  }
}

/// Traces each word of the input, and says when it is ready for the next.
void trace() {
  uint64_t size = 65536;
  sharedVariableRoot.createSegment("probe", &size);
  stdoutLogManager->setTextFlags(kLogShowSeverity);
  std::string word;
  do {
    ORBEL_LOG(appOut, kLogTrace, word);
    ORBEL_LOG(appOut, kLogInfo, "ready");
  } while (std::cin >> word);
}

/// Parent and child each write more lines to the first of two logs than its ring has slots.
void forkWithLogFile() {
  if (LogManager* first = LogManager::openDefaultLog("first", kStampDirectory, nullptr))
    first->setTextFlags(0);
  LogManager::openDefaultLog("second", kStampDirectory, nullptr);
  ORBEL_LOG(appFile, kLogInfo, "before");
  const pid_t child = fork();
  for (int n = 0; n < kManyLines; ++n) ORBEL_LOG(appFile, kLogInfo, child == 0 ? "child " : "parent ", n);
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
}

void ringShape() {
  const CircularBufferManager& ring = stdoutLogManager->ring();
  std::cout << ring.slotCount() << " x " << ring.slotSize();
}

void systemLog() { ORBEL_LOG(appOut, kLogError | kLogAlsoToSystemLog, "alarm"); }

}  // namespace

// These stand in for the system log (see CMakeLists.txt), and print to standard error what it would get.
extern "C" void fakeOpenlog(const char* name, int options, int facility) asm("__wrap_openlog");
extern "C" void fakeSyslog(int priority, const char* format, ...) asm("__wrap_syslog");

void fakeOpenlog(const char* name, int options, int facility) {
  std::fprintf(stderr, "%s %d %d\n", name, options, facility);
}

void fakeSyslog(int priority, const char* format, ...) {
  std::fprintf(stderr, "<%d>", priority);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

int main(int argc, char** argv) {
  LogManager::initializeLogSubsystem(&argc, argv, argc, argv, nullptr, nullptr, 128, kLogShowAll);
  const std::map<std::string, void (*)()> scenes{{"many", manyLines}, {"times", times},
                                                 {"trace", trace},    {"fork", forkWithLogFile},
                                                 {"ring", ringShape}, {"syslog", systemLog}};
  scenes.at(argv[1])();
}
