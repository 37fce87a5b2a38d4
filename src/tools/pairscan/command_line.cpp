#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/CommandLine.h"
#include "tools/pairscan/ReadAttrValFile.h"
#include "utils/base/number_text.h"

#ifndef ORBEL_VERSION
#define ORBEL_VERSION "unknown"
#endif

namespace orbel {
namespace {

constexpr const char* kUsageLines[] = {
    "  If no file specified, reads from stdin",
    "  --csv = output as CSV file",
    "  --flat = output as attribute/value pairs",
    "  --perrow = flat, field separator is newline",
    "  --tree = output as tree",
    "  --path = output variable name as full absolute path",
    "  --path N = output variable with at most N elements",
    "  --separator C = use C as field separator",
    "  --equals C = use C as name / value separator",
    "  --quote C = use C as quote character around text values",
    "  --noquote = do not quote text fields",
    "  --ignore C = skip leading characters until first 'C'",
    "  --all = skip no leading characters",
    "  --structs = skip leading characters until first '['",
    "  --findfirstvar C = start with first apparent attribute name found using assignment character C",
    "  --nofindfirstvar = disable search for first attribute name",
    "  --skip N = skip N characters before beginning parse",
    "  --noheader = do not include CSV header line or variable names",
    "  --date = also output date from log file line",
    "  --time = also output time from log file line",
    "  Default is: --csv --structs --findfirstvar = --path",
};

bool endWith(PairscanRun& run, int status) {
  run.exitStatus = status;
  return false;
}

bool showUsage(PairscanRun& run, CommandLine& words) {
  std::fprintf(
      stderr,
      "usage: %s [{--csv | --flat | --perrow | --tree}] [--path [n]] [--separator C] [--equals C]"
      " [{{--quote C} | --noquote}] [{--all | --struct | --ignore C}]"
      " [{--findfirstvar C | --nofindfirstvar}] [--noheader] [--date] [--time] {[-f] fileName} ...]\n",
      words.program());
  for (const char* line : kUsageLines) std::fprintf(stderr, "%s\n", line);
  return endWith(run, kUsageError);
}

bool showVersion(PairscanRun& run, CommandLine& words) {
  std::fprintf(stderr, "%s: version: %s\n", words.program(), ORBEL_VERSION);
  return endWith(run, kUsageError);
}

int32_t numberIn(const char* word) { return textToInt32(word, static_cast<uint32_t>(std::strlen(word))); }

struct Layout {
  uint32_t form;
  const char* separator;
  const char* equals;
};
constexpr Layout kCsvLayout{AttrValOptions::kCsv, ",", ""};
constexpr Layout kFlatLayout{AttrValOptions::kFlat, " ", "="};
constexpr Layout kPerRowLayout{AttrValOptions::kFlat, "\n", "="};
constexpr Layout kTreeLayout{AttrValOptions::kTree, "\n", " = "};

template <const Layout& kLayout>
bool chooseForm(PairscanRun& run, CommandLine&) {
  run.options.form = kLayout.form;
  run.options.separator = kLayout.separator;
  run.options.equals = kLayout.equals;
  return true;
}

template <std::string AttrValOptions::*kText>
bool setText(PairscanRun& run, CommandLine& words) {
  run.options.*kText = words.take();
  return true;
}

template <int32_t AttrValOptions::*kField, int32_t kValue>
bool setNumber(PairscanRun& run, CommandLine&) {
  run.options.*kField = kValue;
  return true;
}

template <int32_t AttrValOptions::*kField>
bool setCharacter(PairscanRun& run, CommandLine& words) {
  run.options.*kField = static_cast<unsigned char>(*words.take());
  return true;
}

bool setPath(PairscanRun& run, CommandLine& words) {
  run.options.pathDepth = AttrValOptions::kFullPath;
  if (const char* next = words.peek(); next != nullptr && *next >= '0' && *next <= '9') {
    run.options.pathDepth = numberIn(words.take());
  }
  return true;
}

bool setSkip(PairscanRun& run, CommandLine& words) {
  run.options.skip = numberIn(words.take());
  return true;
}

bool noQuote(PairscanRun& run, CommandLine&) {
  run.options.quote.clear();
  return true;
}

bool raiseDebugLevel(PairscanRun& run, CommandLine&) {
  ++run.debugLevel;
  return true;
}

bool beVerbose(PairscanRun& run, CommandLine&) {
  run.verbose = true;
  return true;
}

bool processInput(PairscanRun& run, const char* name) {
  run.inputNamed = true;
  const int descriptor = openFileByName(name, kOpenRead);
  if (descriptor < 0) {
    std::fprintf(stderr, "%s: exit due to failure to open \"%s\": %s\n", run.program, name,
                 std::strerror(errno));
    return endWith(run, EXIT_FAILURE);
  }
  if (processAttrValFile(descriptor, name, run) < 0 && !run.ended()) run.exitStatus = EXIT_FAILURE;
  return !run.ended();
}

bool namedInput(PairscanRun& run, CommandLine& words) { return processInput(run, words.take()); }

/// "-s" alone keeps one path element, "-sN" keeps N.
bool otherWord(PairscanRun& run, const char* word) {
  if (word[0] == '-' && word[1] == 's') {
    run.options.pathDepth = word[2] == '\0' ? 1 : numberIn(word + 2);
    return true;
  }
  return processInput(run, word);
}

constexpr Option<PairscanRun> kOptions[] = {
    {{"-h", "-help", "--help"}, 0, showUsage},
    {{"--version"}, 0, showVersion},
    {{"--debug"}, 0, raiseDebugLevel},
    {{"-c", "-csv", "--csv"}, 0, chooseForm<kCsvLayout>},
    {{"-flat", "--flat"}, 0, chooseForm<kFlatLayout>},
    {{"-perrow", "--perrow"}, 0, chooseForm<kPerRowLayout>},
    {{"-t", "-tree", "--tree"}, 0, chooseForm<kTreeLayout>},
    {{"-p", "-path", "--path"}, 0, setPath},
    {{"-sep", "-separator", "--separator"}, 1, setText<&AttrValOptions::separator>},
    {{"-eq", "-equals", "--equals"}, 1, setText<&AttrValOptions::equals>},
    {{"-skip", "--skip"}, 1, setSkip},
    {{"--structs", "--struct"}, 0, setNumber<&AttrValOptions::ignoreCharacter, '['>},
    {{"--findfirstvar"}, 1, setCharacter<&AttrValOptions::firstVariableCharacter>},
    {{"--nofindfirstvar"}, 0, setNumber<&AttrValOptions::firstVariableCharacter, 0>},
    {{"--all"}, 0, setNumber<&AttrValOptions::ignoreCharacter, 0>},
    {{"-ignore", "--ignore"}, 1, setCharacter<&AttrValOptions::ignoreCharacter>},
    {{"-noheader", "--noheader"}, 0, setNumber<&AttrValOptions::pathDepth, 0>},
    {{"-noquote", "--noquote"}, 0, noQuote},
    {{"-quote", "--quote"}, 1, setText<&AttrValOptions::quote>},
    {{"-date", "--date"}, 0, setNumber<&AttrValOptions::date, 1>},
    {{"-time", "--time"}, 0, setNumber<&AttrValOptions::time, 1>},
    {{"-v"}, 0, beVerbose},
    {{"-f"}, 1, namedInput},
};

}  // namespace

int runPairscan(int count, char** vector) {
  CommandLine words(count, vector);
  PairscanRun run;
  run.program = words.program();
  if (!words.apply(kOptions, run, otherWord)) return run.exitStatus.value_or(kUsageError);
  if (!run.inputNamed) processInput(run, "--stdin");
  return run.exitStatus.value_or(EXIT_SUCCESS);
}

}  // namespace orbel
