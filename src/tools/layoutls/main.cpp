// layoutls lists metadata files. Each file is listed as soon as it is named, with the options so far.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/CommandLine.h"
#include "tools/layoutls/MetaDataDumpContext.h"
#include "utils/base/mapped_file.h"
#include "utils/base/staged_file.h"
#include "utils/logging/LogManager.h"
#include "utils/metadata/reader.h"

namespace orbel {
namespace {

struct Listing {
  const DumpForm* form = &kTypedLinesForm;
  const char* structName = "METADATA";
  bool fileGiven = false;
  bool fileRefused = false;
};

bool showUsage(Listing&, CommandLine& words) {
  std::fprintf(stderr,
               "usage: %s [{--struct|--csv|--info|--cpp}] [{[-f] fileName} ...]\n"
               "  --struct outputs in format suitable for processing by pairscan\n"
               "  --csv outputs as a comma-separated value file\n"
               "  --info outputs a text summary of the field names and types\n"
               "  --cpp outputs a prototype structure describing the field layout\n"
               "  Default is to dump type, name, value on individual lines\n"
               "    with blank lines between records\n",
               words.program());
  return false;
}

template <const DumpForm& kForm>
bool chooseForm(Listing& listing, CommandLine&) {
  listing.form = &kForm;
  return true;
}

bool takeName(Listing& listing, CommandLine& words) {
  if (words.peek() != nullptr) listing.structName = words.take();
  return true;
}

constexpr Option<Listing> kOptions[] = {
    {{"-h", "-help", "--help"}, 0, showUsage},
    {{"-v", "-f"}, 0, [](Listing&, CommandLine&) { return true; }},
    {{"-info", "--info"}, 0, chooseForm<kInfoForm>},
    {{"-struct", "--struct"}, 0, chooseForm<kStructForm>},
    {{"-csv", "--csv"}, 0, chooseForm<kCsvForm>},
    {{"-cpp", "--cpp"}, 0, chooseForm<kCppForm>},
    {{"-name", "--name"}, 0, takeName},
};

/// A refused file does not end the run, but lost output does.
bool listFile(Listing& listing, const char* fileName) {
  BufferedOutput output;
  MetaDataDumpContext context(*listing.form, listing.structName, output);
  listing.fileGiven = true;
  if (!dumpMetaDataFile(fileName, nullptr, printMetaDataField, &context)) listing.fileRefused = true;
  if (output.flush()) return true;
  ORBEL_LOG(appErr, kLogError, "Could not write to standard output: ", std::strerror(output.error()));
  return false;
}

}  // namespace
}  // namespace orbel

int main(int argc, char** argv) {
  orbel::failWritesPastSizeLimit();
  // Another program may shorten a file while it is read here.
  orbel::failOnShortenedMappings();
  LogManager::processCommandLine(logSubsystemSettings, argc, argv, &argc, argv);
  stdoutLogManager->setTextFlags(0);

  orbel::CommandLine words(argc, argv);
  orbel::Listing listing;
  if (!words.apply(orbel::kOptions, listing, orbel::listFile)) return EXIT_FAILURE;
  if (!listing.fileGiven) {
    std::fprintf(stderr, "%s: no files specified\n", words.program());
    return orbel::kUsageError;
  }
  return listing.fileRefused ? EXIT_FAILURE : EXIT_SUCCESS;
}
