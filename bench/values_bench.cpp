#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <string>
#include <vector>

#include "types/values.h"

namespace {

constexpr int32_t kCount = 200'000;

/// Keys whose hashes crowd into a few long runs of slots.
std::vector<std::string> clusteredKeys() {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < kCount; ++i) keys.push_back("key" + std::to_string(i));
  return keys;
}

template <class Map>
void fillAndFind(benchmark::State& state) {
  const std::vector<std::string> keys = clusteredKeys();
  for (auto _ : state) {
    // Both start from a cold heap. Otherwise only the one whose freeing happens to make malloc give memory
    // back would pay for page faults in the next round.
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();

    Map map;
    int32_t number = 0;
    for (const std::string& key : keys) map[key] = number++;
    for (const std::string& key : keys) benchmark::DoNotOptimize(&map[key]);
  }
}
BENCHMARK(fillAndFind<ZEMassoc>)->Name("assoc");
BENCHMARK(fillAndFind<std::map<std::string, int>>)->Name("map");

/// The same number of elements in all, in arrays of the given length.
void appendAndRead(benchmark::State& state) {
  const auto length = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t done = 0; done < kCount; done += length) {
      ZEMtype array = ZEMarray();
      for (int32_t i = 0; i < length; ++i) array[i] = i;
      ZEMtype sum = 0;
      for (int32_t i = 0; i < length; ++i) sum += READ_ONLY_ZEMtype(array)[i];
      benchmark::DoNotOptimize(sum);
    }
  }
}
BENCHMARK(appendAndRead)->Name("array")->Arg(2)->Arg(200)->Arg(kCount);

void appendText(benchmark::State& state) {
  const auto length = static_cast<int32_t>(state.range(0));
  const ZEMtype piece = "x";
  for (auto _ : state) {
    for (int32_t done = 0; done < kCount; done += length) {
      ZEMtype text = "";
      for (int32_t i = 0; i < length; ++i) text += piece;
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(appendText)->Name("string")->Arg(200)->Arg(kCount);

}  // namespace
