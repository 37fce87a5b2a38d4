// modroll: writes the list of modules that a program carries, in two steps:
//   nm -A --defined-only *.o *.so | modroll -r 3 - | modroll -g > modules.cpp
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "tools/modroll/module_list.h"
#include "tools/modroll/symbol_listing.h"

namespace modroll {
namespace {

enum Status { kDone = 0, kUsage = 1, kFailed = 2 };

constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxModules = 1000;
constexpr int kMaxField = 10;

Status usage(const char* program) {
  std::cerr << "usage: " << program
            << " {-g | {[-r fieldNumber [fileName]]}\n"
               "  -g = generate module list from stdin\n"
               "  -r N = specifies relative field to extract from file\n";
  return kUsage;
}

/// Hands each line of standard input, without its line end, to `handle` until that gives false.
template <typename Handler>
bool forEachInputLine(Handler handle) {
  std::string line;
  for (int c; (c = getchar_unlocked()) != EOF;) {
    if (c == '\n') {
      if (!handle(line)) return false;
      line.clear();
    } else if (line.size() < kMaxLine) {
      line += static_cast<char>(c);
    } else {
      std::cerr << "BUFFER OVERFLOW\n";
      return false;
    }
  }
  if (std::ferror(stdin)) {
    std::perror("modroll: standard input");
    return false;
  }
  return line.empty() || handle(line);
}

Status finishOutput() {
  if (std::cout.flush()) return kDone;
  std::perror("modroll: standard output");
  return kFailed;
}

Status extract(int field) {
  std::vector<Module> modules;
  const bool complete = forEachInputLine([&](std::string_view line) {
    if (auto module = extractModule(line, field)) modules.push_back(std::move(*module));
    return true;
  });
  if (!complete) return kFailed;
  for (const Module& module : modules) writeModuleLine(module, std::cout);
  return finishOutput();
}

Status generate() {
  std::vector<Module> modules;
  const bool complete = forEachInputLine([&](std::string_view line) {
    auto module = parseModuleLine(line);
    if (!module) return false;
    if (modules.size() == kMaxModules) {
      std::cerr << "Can't handle more than " << kMaxModules << " modules\n";
      return false;
    }
    modules.push_back(std::move(*module));
    return true;
  });
  if (!complete) return kFailed;
  writeModuleList(modules, std::cout);
  return finishOutput();
}

Status run(int argc, char** argv) {
  if (argc > 1 && argv[1] == std::string_view("-g")) return generate();

  std::optional<long> field;
  int next = 1;
  for (; next < argc && argv[next][0] == '-' && argv[next][1] != '\0'; next += 2) {
    if (argv[next] != std::string_view("-r") || next + 1 == argc) return usage(argv[0]);
    field = std::strtol(argv[next + 1], nullptr, 10);
  }
  if (next >= argc) return usage(argv[0]);
  if (field >= 1 && field <= kMaxField) return extract(static_cast<int>(*field));

  if (!field) classifyModuleFile(argv[next]);
  usage(argv[0]);
  std::cerr << "not a good field number (" << field.value_or(-1) << ")\n";
  return kUsage;
}

}  // namespace
}  // namespace modroll

int main(int argc, char** argv) { return modroll::run(argc, argv); }
