// A message of 20 arrays of 10 integers, through the value encoding and through MessagePack.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "types/encoding/ZEMencode.h"

namespace {

using Message = std::map<std::string, std::vector<int>>;

Message sampleMessage() {
  constexpr int kArrays = 20;
  constexpr int kIntegers = 10;
  Message message;
  for (int array = 0; array < kArrays; ++array) {
    for (int i = 0; i < kIntegers; ++i) message["field" + std::to_string(array)].push_back(array * 1000 + i);
  }
  return message;
}

void valueRoundTrip(benchmark::State& state) {
  ZEMregisterEncodings();
  ZEMtype value = ZEMassoc();
  for (const auto& [key, numbers] : sampleMessage()) {
    ZEMarray array;
    for (const int number : numbers) array.append(number);
    value.asAssoc()[key] = array;
  }
  for ([[maybe_unused]] auto _ : state) {
    const auto decoded = orbel::decodeFromString(orbel::encodeToString(value, kPlainEncoding).value());
    benchmark::DoNotOptimize(decoded->type);
  }
}
BENCHMARK(valueRoundTrip);

void messagePackRoundTrip(benchmark::State& state) {
  const Message message = sampleMessage();
  for ([[maybe_unused]] auto _ : state) {
    msgpack::sbuffer bytes;
    msgpack::pack(bytes, message);
    auto decoded = msgpack::unpack(bytes.data(), bytes.size())->as<Message>();
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(messagePackRoundTrip);

}  // namespace
