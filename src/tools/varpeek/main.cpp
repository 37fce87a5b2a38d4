// varpeek lists the shared variables in the segment files of running processes, and assigns them.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/common/CommandLine.h"
#include "tools/varpeek/segment_query.h"
#include "utils/base/mapped_file.h"
#include "utils/base/staged_file.h"

namespace orbel {
namespace {

constexpr uint32_t kShowAll =
    kShowVariableName | kShowVariableValue | kShowVariableType | kShowVariableEquals;

struct Request {
  QuerySettings settings;
  std::vector<const char*> files;
};

void varpeekUsage(const char* program) {
  std::fprintf(
      stderr,
      "usage: %s [-a | {-t -n -v} | -q} [-z] [--info] -f fileName [-f fileName] ... [varName[=val]] ...\n"
      "  -t = output type label\n"
      "  -n = output variable name\n"
      "  -v = output value\n"
      "  -a = output all (i.e., type, name, value)\n"
      "  -q = quiet, no extraneous information displayed\n"
      "  -z = do not output records with 0 or null string values\n"
      "  --info = display segment statistics\n"
      "  -f fileName = specifies file name of a segment\n"
      "  If a filename ends in \".smv\", the -f option flag can be omitted\n"
      "  Variable names act as filters.\n"
      "  Modification of an existing value is possible using the assignment syntax\n",
      program);
}

bool showUsage(Request&, CommandLine& words) {
  varpeekUsage(words.program());
  return false;
}

bool addFile(Request& request, const CommandLine& words, const char* name) {
  if (request.files.size() == kMaxSegmentFiles) {
    std::fprintf(stderr, "%s:  too many files, limit is %zu\n", words.program(), kMaxSegmentFiles);
    return false;
  }
  request.files.push_back(name);
  return true;
}

bool takeFile(Request& request, CommandLine& words) {
  if (request.files.size() < kMaxSegmentFiles && words.peek() == nullptr) {
    varpeekUsage(words.program());
    std::fputs("\t-f option needs fileName\n", stderr);
    return false;
  }
  return addFile(request, words, words.peek()) && words.take() != nullptr;
}

template <uint32_t kBits>
bool show(Request& request, CommandLine&) {
  request.settings.mask |= kBits;
  return true;
}

template <bool QuerySettings::*kFlag>
bool setFlag(Request& request, CommandLine&) {
  request.settings.*kFlag = true;
  return true;
}

constexpr Option<Request> kOptions[] = {
    {{"-h", "--help"}, 0, showUsage},
    {{"-f"}, 0, takeFile},
    {{"-t"}, 0, show<kShowVariableType>},
    {{"-n"}, 0, show<kShowVariableName>},
    {{"-v"}, 0, show<kShowVariableValue>},
    {{"-a"}, 0, show<kShowAll>},
    {{"-z"}, 0, setFlag<&QuerySettings::skipZero>},
    {{"-info", "--info"}, 0, setFlag<&QuerySettings::statistics>},
    {{"-q"}, 0, setFlag<&QuerySettings::quiet>},
};

/// A segment file, a variable name, or a mistaken option.
bool otherWord(Request& request, const CommandLine& words, const char* word) {
  if (word[0] == '-') {
    varpeekUsage(words.program());
    std::fprintf(stderr, "\nerror: unrecognized option: %s\n", word);
    return false;
  }
  if (std::string_view(word).ends_with(".smv")) return addFile(request, words, word);
  if (request.settings.filters.size() == kMaxFilterWords) {
    std::fprintf(stderr, "%s:  too many variable names, limit is %zu\n", words.program(), kMaxFilterWords);
    return false;
  }
  request.settings.filters.emplace_back(word);
  return true;
}

}  // namespace
}  // namespace orbel

int main(int argc, char** argv) {
  orbel::failWritesPastSizeLimit();
  // Another program may shorten a file while it is read here.
  orbel::failOnShortenedMappings();
  orbel::CommandLine words(argc, argv);
  orbel::Request request;
  const auto addWord = [&words](orbel::Request& r, const char* word) { return otherWord(r, words, word); };
  if (!words.apply(orbel::kOptions, request, addWord)) return orbel::kUsageError;
  if (request.settings.mask == 0) request.settings.mask = orbel::kShowAll;
  if (request.files.empty()) {
    orbel::varpeekUsage(words.program());
    std::fputs("\nerror: at least one file must be specified.\n", stderr);
    return orbel::kUsageError;
  }

  int matches = 0;
  int refusals = 0;
  int writeError = 0;
  for (const char* file : request.files) {
    const orbel::SegmentTally tally = orbel::querySegmentFile(file, request.settings);
    matches += tally.matches;
    refusals += tally.refusals;
    // The reason is taken at the first failed write, before later files can change errno.
    errno = 0;
    if (writeError == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
      writeError = errno != 0 ? errno : EIO;
  }
  if (writeError != 0) {
    std::fprintf(stderr, "%s: could not write to standard output: %s\n", words.program(),
                 std::strerror(writeError));
    return EXIT_FAILURE;
  }
  return matches > 0 && refusals == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
