// What happens to the log managers when the process exits or forks.

#include <pthread.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "utils/io/IO_Processor.h"
#include "utils/logging/logging_api.h"

namespace {

constinit std::mutex managersMutex;
constinit orbel::Immortal<std::vector<LogManager*>> managers;

/// The parent still writes what it had queued, so the child starts with empty rings.
void continueInChild() {
  for (LogManager* manager : managers.value) {
    manager->ring().restartPrivately();
    manager->writer().continueWithoutThreads();
  }
  managersMutex.unlock();
}

}  // namespace

void drainLogs() {
  const std::lock_guard lock(managersMutex);
  for (const LogManager* manager : managers.value) manager->writer().drain();
}

void orbel::watchManager(LogManager* manager) {
  const std::lock_guard lock(managersMutex);
  managers.value.push_back(manager);
}

void orbel::forgetManager(LogManager* manager) {
  const std::lock_guard lock(managersMutex);
  std::erase(managers.value, manager);
}

void orbel::installExitAndForkHandlers() {
  // Registered before every ordinary static object, this runs after their destructors.
  std::atexit(drainLogs);
  pthread_atfork([] { managersMutex.lock(); }, [] { managersMutex.unlock(); }, continueInChild);
}
