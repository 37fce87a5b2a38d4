#include "tools/tabload/TabloadOptions.h"

#include <cstdio>

#include "tools/common/CommandLine.h"
#include "utils/metadata/fields.h"

namespace orbel {
namespace {

constexpr size_t kMaxRenames = 128;
constexpr size_t kMaxStructNameLength = 31;

bool showUsage(TabloadRequest&, CommandLine& words) {
  const TabloadOptions defaults;
  std::fprintf(stderr,
               "usage: %s [--cpp] [--dense] [--reorder] [-o outputFile] [--name structName]"
               " [--magic magicNumber] [{--delete srcColumn]} ...]"
               " [{--rename srcColumn destColumnName} ...] {[-i] fileName} [...]\n"
               "    --stdout recognized as output file name\n"
               "    --cpp emits C++ header describing format\n"
               "    --dense emits potentially unaligned data\n"
               "    --reorder reorganizes record layout for best alignment\n"
               "    --name allows structure name to be assigned, defaults to %s\n"
               "    --magic allows assignment of magic number, defaults to %s\n"
               "    --rename allows columns to be renamed\n"
               "    --delete allows columns to be removed\n",
               words.program(), defaults.structName.c_str(), defaults.magicNumber.c_str());
  return false;
}

std::string takeCut(CommandLine& words, size_t limit) { return std::string(words.take()).substr(0, limit); }

template <bool TabloadOptions::*kFlag>
bool setFlag(TabloadRequest& request, CommandLine&) {
  request.options.*kFlag = true;
  return true;
}

template <std::string TabloadOptions::*kText, size_t kLimit>
bool setText(TabloadRequest& request, CommandLine& words) {
  request.options.*kText = takeCut(words, kLimit);
  return true;
}

bool setOutput(TabloadRequest& request, CommandLine& words) {
  request.outputName = words.take();
  return true;
}

bool addInput(TabloadRequest& request, CommandLine& words) {
  request.inputs.emplace_back(words.take());
  return true;
}

bool deleteColumn(TabloadRequest& request, CommandLine& words) {
  auto& renames = request.options.renames;
  // Whole, since it is matched against a column's whole cleaned name, which may be long.
  renames.push_back({"", words.take()});
  if (renames.size() <= kMaxRenames) return true;
  std::fprintf(stderr, "%s: more than %zu --rename and --delete options\n", words.program(), kMaxRenames);
  return false;
}

bool renameColumn(TabloadRequest& request, CommandLine& words) {
  if (!deleteColumn(request, words)) return false;
  // Cut where the column is named, at a whole character. An empty name would leave the column out.
  std::string& name = request.options.renames.back().destColumnName = words.take();
  if (!name.empty()) return true;
  std::fprintf(stderr, "%s: --rename needs a new name for \"%s\"; --delete leaves a column out\n",
               words.program(), request.options.renames.back().srcColumn.c_str());
  return false;
}

constexpr Option<TabloadRequest> kOptions[] = {
    {{"-h", "-help", "--help"}, 0, showUsage},
    {{"-o", "--output"}, 1, setOutput},
    {{"-i", "--input"}, 1, addInput},
    {{"--cpp"}, 0, setFlag<&TabloadOptions::cpp>},
    {{"--meta"}, 0, [](TabloadRequest&, CommandLine&) { return true; }},
    {{"--dense"}, 0, setFlag<&TabloadOptions::dense>},
    {{"--reorder"}, 0, setFlag<&TabloadOptions::reorder>},
    {{"--name"}, 1, setText<&TabloadOptions::structName, kMaxStructNameLength>},
    {{"--magic"}, 1, setText<&TabloadOptions::magicNumber, sizeof(MetaDataHeader::magicNumber)>},
    {{"--delete"}, 1, deleteColumn},
    {{"--rename"}, 2, renameColumn},
    {{"-v"}, 0, setFlag<&TabloadOptions::verbose>},
};

}  // namespace

std::optional<TabloadRequest> parseTabloadCommandLine(int count, char** vector) {
  CommandLine words(count, vector);
  const auto addFile = [&words](TabloadRequest& request, const char* word) {
    if (*word == '-' && std::string_view(word) != "--stdin") {
      std::fprintf(stderr, "%s: unrecognized option: \"%s\"\n", words.program(), word);
      return false;
    }
    request.inputs.emplace_back(word);
    return true;
  };
  TabloadRequest request;
  if (!words.apply(kOptions, request, addFile)) return std::nullopt;
  return request;
}

}  // namespace orbel
