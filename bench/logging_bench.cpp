#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <string>

#include "utils/base/unique_fd.h"
#include "utils/logging/LogManager.h"

namespace {

// Both libraries write to the null device, so that the file system does not drown their difference.
constexpr char kSink[] = "/dev/null";
constexpr uint64_t kRingSize = 1 << 20;

const std::string peer = "tcp:127.0.0.1:4000";

void disabledCall(benchmark::State& state) {
  for (auto _ : state) ORBEL_LOG(appErr, kLogTrace, "peer ", peer, " sent ", state.iterations(), " bytes");
}
BENCHMARK(disabledCall);

void disabledSpdlog(benchmark::State& state) {
  spdlog::logger logger("bench");
  for (auto _ : state) logger.trace("peer {} sent {} bytes", peer, state.iterations());
}
BENCHMARK(disabledSpdlog);

void line(benchmark::State& state) {
  const orbel::UniqueFd sink(open(kSink, O_WRONLY));
  const auto manager = createLogManager(nullptr, sink.get(), kLogShowAll, LogOption::Off, nullptr, kRingSize);
  LogManager* const destination = manager.get();
  const LogChannel channel{app_logMask, destination};
  uint64_t bytes = 0;
  for (auto _ : state) ORBEL_LOG(channel, kLogInfo, "peer ", peer, " sent ", ++bytes, " bytes, status ", -1);
}
BENCHMARK(line);

void lineSpdlog(benchmark::State& state) {
  spdlog::logger logger("bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(kSink));
  logger.set_pattern("%Y/%m/%d %H:%M:%S.%f %t %g:%# %l %v");
  logger.flush_on(spdlog::level::info);
  uint64_t bytes = 0;
  for (auto _ : state) SPDLOG_LOGGER_INFO(&logger, "peer {} sent {} bytes, status {}", peer, ++bytes, -1);
}
BENCHMARK(lineSpdlog);

}  // namespace
