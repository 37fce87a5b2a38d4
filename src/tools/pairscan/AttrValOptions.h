#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/pairscan/AttrValParser.h"
#include "utils/base/BufferedOutput.h"

/// How lines are written. The command line sets them; an input uses them as they stand when it is named.
struct AttrValOptions {
  enum Form : uint32_t { kCsv = 1, kFlat = 4, kTree = 8 };

  /// The path depth that writes whole paths.
  static constexpr int32_t kFullPath = -1;

  std::string separator = ",";
  std::string equals;
  std::string quote = "\"";
  uint32_t form = kCsv;
  int32_t pathDepth = kFullPath;  ///< N > 0: the last N path elements; 0: no names.
  int32_t skip = 0;
  int32_t ignoreCharacter = '[';         ///< The parse starts at its first occurrence; 0 for none.
  int32_t firstVariableCharacter = '=';  ///< Finds the first name before it; 0 for none.
  int32_t date = 0;
  int32_t time = 0;
};

namespace orbel {

/// What lives for the whole run: the options, the parser's error count and line number, and the output.
struct PairscanRun {
  AttrValOptions options;
  AttrValParser parser;
  BufferedOutput output;
  const char* program = "pairscan";
  int debugLevel = 0;
  bool verbose = false;
  bool inputNamed = false;

  /// Set once the run must end, with its exit status.
  std::optional<int> exitStatus;
  bool ended() const { return exitStatus.has_value(); }
};

/// Processes the inputs as they are named, or standard input when none is. Returns the exit status.
[[nodiscard]] int runPairscan(int count, char** vector);

}  // namespace orbel
