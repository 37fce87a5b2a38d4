// The process-wide state of logging: the standard managers, the masks and the start-up operation.

#include "utils/logging/logging_api.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#include "utils/base/CircularBufferManager.h"
#include "utils/base/file_names.h"
#include "utils/base/number_text.h"
#include "utils/logging/source_paths.h"

using orbel::Immortal;
using orbel::numberFromEnvironment;

constinit LogSubsystemSettings logSubsystemSettings;
constinit LogManager* stdoutLogManager = nullptr;
constinit LogManager* stderrLogManager = nullptr;
constinit LogManager* defaultLogManager = nullptr;

namespace {

constexpr uint32_t kStreamSlotSize = 4608;
constexpr uint32_t kStreamLines = 64;

struct StandardStream {
  LogManager*& manager;
  int descriptor;
  const char* name;
  const char* upperName;
  const char* threadVariable;
  const char* lengthVariable;
  const char* linesVariable;
};

constexpr StandardStream kStreams[] = {
    {stdoutLogManager, STDOUT_FILENO, "stdout", "STDOUT", "USE_STDOUT_THREAD", "STDOUT_MAX_LENGTH",
     "STDOUT_LINES"},
    {stderrLogManager, STDERR_FILENO, "stderr", "STDERR", "USE_STDERR_THREAD", "STDERR_MAX_LENGTH",
     "STDERR_LINES"},
};

SharedMemoryVariableNode* logNode = nullptr;

uint32_t positiveOr(int32_t number, uint32_t fallback) {
  return number > 0 ? static_cast<uint32_t>(number) : fallback;
}

std::unique_ptr<LogManager> makeStandardManager(const StandardStream& stream) {
  SharedMemoryVariableNode* node = orbel::makeLastingNode(sharedVariableRoot, stream.name);
  const LogOption threadMode =
      numberFromEnvironment(stream.threadVariable) == 1 ? LogOption::On : LogOption::Off;
  const auto make = [&](uint32_t slotSize, uint64_t lines) {
    return std::make_unique<LogManager>(node, stream.descriptor, threadMode, stream.name, kLogShowAll,
                                        slotSize, nullptr, lines * kLogFileSlotSize);
  };
  auto manager = make(positiveOr(numberFromEnvironment(stream.lengthVariable), kStreamSlotSize),
                      positiveOr(numberFromEnvironment(stream.linesVariable), kStreamLines));
  if (manager->ring().slotCount() > 0) return manager;
  return make(kStreamSlotSize, kStreamLines);
}

struct StartLogging {
  StartLogging() {
    loadFilePrefixes();
    orbel::installExitAndForkHandlers();
    for (const StandardStream& stream : kStreams) stream.manager = makeStandardManager(stream).release();
  }
};

ORBEL_INIT_EARLY(kInitLogging) const StartLogging startLogging;

const char* programNameOf(const char* given, int count, char** vector) {
  const char* name = given != nullptr ? given : count > 0 ? vector[0] : "";
  return *name == '\0' ? "notSpecified" : orbel::baseNameOf(name).data();
}

}  // namespace

namespace orbel {

ORBEL_INIT_EARLY(kInitLogging) Immortal<LogMask> appMask(sharedVariableRoot, "app_logMask", kLogInfoAndAbove);
ORBEL_INIT_EARLY(kInitLogging)
Immortal<LogMask> ioMask(sharedVariableRoot, "io_logMask", kLogInfoAndAbove & ~kLogInfo);
ORBEL_INIT_EARLY(kInitLogging)
Immortal<SMV_StandaloneNumeric<unsigned>> coalescedPieces(sharedVariableRoot, "coalesceIOVEC");

int32_t numberFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? textToInt32(text, static_cast<uint32_t>(std::strlen(text))) : 0;
}

VariableParent logStatisticsParent() {
  return logNode != nullptr ? VariableParent(logNode) : VariableParent(sharedVariableRoot);
}

SharedMemoryVariableNode* makeLastingNode(VariableParent parent, std::string_view name) {
  static constinit std::mutex mutex;
  static Immortal<std::list<SharedMemoryVariableNode>> nodes;
  const std::lock_guard lock(mutex);
  return &nodes.value.emplace_back(parent, name);
}

void ensureStandardManagers(const LogSubsystemSettings& settings) {
  const uint64_t ringSize = std::max(uint64_t{settings.ringLines} * kLogFileSlotSize,
                                     CircularBufferManager::sizeFor(1, kLogFileSlotSize));
  for (const StandardStream& stream : kStreams) {
    if (stream.manager != nullptr) continue;
    stream.manager =
        createLogManager(makeLastingNode(sharedVariableRoot, stream.upperName), stream.descriptor,
                         settings.textFlags, settings.threadMode, nullptr, ringSize)
            .release();
  }
}

void reportTableLimit(const char* limitName, size_t limit, unsigned refusals) {
  std::fprintf(stderr, "Resolve by increasing %s to at least %zu in %s\n", limitName, limit + refusals,
               __FILE__);
}

}  // namespace orbel

int LogManager::initializeLogSubsystem(int* outCount, char** outVector, int count, char** vector,
                                       const char* programName, LogMask* mask, uint32_t ringLines,
                                       uint32_t textFlags) {
  LogSubsystemSettings& settings = logSubsystemSettings;
  settings.programName = programNameOf(programName, count, vector);
  if (mask != nullptr) {
    registerComponent("app", mask, 0);
    registerComponent(settings.programName, mask, 0);
  }
  settings.textFlags = textFlags;
  settings.ringLines = ringLines;
  settings.processId = getpid();
  processCommandLine(settings, count, vector, outCount, outVector);
  if (logNode == nullptr) logNode = orbel::makeLastingNode(sharedVariableRoot, "LOG");
  return 0;
}
