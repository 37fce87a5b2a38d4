#include "zem/boot/boot_options.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "types/system/debug_flags.h"
#include "types/system/run_control.h"
#include "zem/objects/acl.h"
#include "zem/objects/interned_names.h"
#include "zem/threads/kernel_workers.h"

namespace orbel {
namespace {

/// The number that a text begins with, or 0; one that does not fit becomes the nearest that does.
int32_t leadingNumber(const char* text) {
  return static_cast<int32_t>(std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

/// A whole number written in decimal, with an optional sign and nothing else around it, clamped to 32 bits;
/// any other text is a failure, of which `options` keeps the first.
std::optional<int32_t> wholeNumber(BootOptions& options, const char* text, std::string_view option,
                                   std::string_view what) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || std::isspace(static_cast<unsigned char>(*text))) {
    if (options.failure.empty())
      options.failure =
          std::string(option) + " takes a whole number of " + std::string(what) + ", not \"" + text + '"';
    return std::nullopt;
  }
  return static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

/// Kernel threads; fewer than one give one.
void setKernelThreads(BootOptions& options, const char* text) {
  if (const auto count = wholeNumber(options, text, "--cpus", "kernel threads"))
    options.kernelThreads = std::max(*count, 1);
}

/// The queued threads that stay with the main loop before a worker is woken; a negative number gives 1, and 0
/// the default.
void setMinimumWork(BootOptions& options, const char* text) {
  if (const auto work = wholeNumber(options, text, "--multi", "queued threads"))
    options.minimumWork = *work < 0 ? 1 : *work;
}

struct Option {
  std::string_view spelling;  ///< one that begins with "--" may also be written with one dash
  bool takesValue;
  void (*apply)(BootOptions&, const char* value);

  bool matches(std::string_view word) const {
    return word == spelling || (spelling.starts_with("--") && word == spelling.substr(1));
  }
};

constexpr Option kOptions[] = {
    {"--cpus", true, setKernelThreads},
    {"--multi", true, setMinimumWork},
    {"--noACL", false, [](BootOptions&, const char*) { noACL = 1; }},
    {"--noShare", false, [](BootOptions&, const char*) { noShare = true; }},
    {"--label", true, [](BootOptions&, const char* label) { adminProcessLabel.setText(label); }},
    {"--smv", false, [](BootOptions& o, const char*) { o.sharedSegment = true; }},
    {"--enable-log", false, [](BootOptions& o, const char*) { o.sharedSegment = o.log = true; }},
    {"--nosmv", false, [](BootOptions& o, const char*) { o.sharedSegment = false; }},
    {"-d", true, [](BootOptions&, const char* category) { ZEMsetDebugFlag(category, false); }},
    {"+d", true, [](BootOptions&, const char* category) { ZEMsetDebugFlag(category, true); }},
};

const Option* findOption(std::string_view word) {
  for (const Option& option : kOptions) {
    if (option.matches(word)) return &option;
  }
  return nullptr;
}

/// Gives the words that are left.
std::span<const char* const> applyOptions(std::span<const char* const> words, BootOptions& options) {
  while (!words.empty()) {
    const Option* option = findOption(words[0]);
    if (!option && words[0][0] != '-') break;
    const size_t used = option && option->takesValue ? 2 : 1;
    if (used > words.size()) return {};
    if (option) option->apply(options, words[used - 1]);
    words = words.subspan(used);
  }
  return words;
}

}  // namespace

int32_t countProcessors(const char* programName) {
  const char* setting = std::getenv("NUMBER_OF_PROCESSORS");
  if (!setting) setting = std::getenv("PARALLEL");
  const int32_t count =
      setting ? leadingNumber(setting) : static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
  constexpr int32_t kMost = kMaxKernelThreads;
  if (count > kMost)
    std::cerr << programName << ": only " << kMost << " cpus are supported by this version\n";
  return std::clamp(count, 1, kMost);
}

BootOptions readBootOptions(std::span<const char* const> words, int32_t processors) {
  BootOptions options;
  options.kernelThreads = processors;
  const std::span<const char* const> arguments = applyOptions(words, options);
  for (size_t i = 0; i < arguments.size(); ++i) options.arguments["ARGV" + std::to_string(i)] = arguments[i];
  options.arguments["ARGC"] = std::to_string(arguments.size());
  return options;
}

}  // namespace orbel
