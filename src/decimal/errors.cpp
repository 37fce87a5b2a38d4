#include "decimal/errors.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFatalExitStatus = 100;

constinit orbel::decimal::OutOfMemoryAction outOfMemoryAction = nullptr;

using Message = std::array<char, 128>;

/// Allocates nothing, since it also reports that memory has run out.
Message compose(const char* operation, const char* problem) {
  Message message;
  std::snprintf(message.data(), message.size(), "'%s', %s", operation, problem);
  return message;
}

[[noreturn]] void reportFatal(const char* message) {
  std::fprintf(stderr, "Decimal Error: %s\n", message);
  std::exit(kFatalExitStatus);
}

}  // namespace

void dec_report_error(int level, const char* message) {
  if (level != DECIMAL_WARNING) reportFatal(message);
  std::fprintf(stderr, "Decimal Warning: %s\n", message);
}

namespace orbel::decimal {

void warn(const char* operation, const char* problem) {
  dec_report_error(DECIMAL_WARNING, compose(operation, problem).data());
}

void fail(const char* operation, const char* problem) { reportFatal(compose(operation, problem).data()); }

void setOutOfMemoryAction(OutOfMemoryAction action) { outOfMemoryAction = action; }

void outOfMemory(const char* operation) {
  if (outOfMemoryAction != nullptr) outOfMemoryAction();
  fail(operation, "Out of memory");
}

}  // namespace orbel::decimal
