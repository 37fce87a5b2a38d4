#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "decimal/decimal.h"

namespace {

void setRandom(DecimalNumber number, int64_t digits, std::mt19937& random) {
  std::string text(digits, '0');
  for (char& digit : text) digit = static_cast<char>('1' + random() % 9);
  decimal_set_string(number, text.c_str());
}

void multiply(benchmark::State& state) {
  std::mt19937 random;
  DecimalRecord a, b, product;
  setRandom(&a, state.range(), random);
  setRandom(&b, state.range(), random);
  for (auto _ : state) decimal_multiply(&product, &a, &b);
}
BENCHMARK(multiply)->Arg(10'000)->Arg(100'000);

}  // namespace
