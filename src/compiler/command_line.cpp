#include "compiler/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "compiler/diagnostics.h"
#include "compiler/settings.h"
#include "compiler/syntax/tokens.h"
#include "types/system/search_path.h"

namespace orbel {
namespace {

constexpr size_t kShortestSourceName = 5;
constexpr size_t kLongestSourceName = 1022;
constexpr size_t kNotFound = std::string::npos;

struct Options {
  std::optional<std::string> asIfFromFileName;
  std::optional<std::string> outputFile;
  std::optional<std::string> documentationRoot;
  bool uniqueRegistration = false;
};

/// "/cygdrive/c/src" becomes "c:/src".
std::string withDriveLetter(const std::string& path) {
  constexpr std::string_view kPrefix = "/cygdrive/";
  if (!path.starts_with(kPrefix) || path == kPrefix) return path;
  return path.substr(kPrefix.size(), 1) + ':' + path.substr(kPrefix.size() + 1);
}

bool isWord(const std::string& argument, const std::string& word) {
  return argument == "-" + word || argument == "--" + word;
}

/// Applies an option that stands in one argument; false if the argument is none.
bool applyOption(const std::string& argument, Options& options) {
  if (argument.starts_with("/Fo")) {
    options.outputFile = argument.substr(3);
  } else if (argument.starts_with("-O")) {
    optimizationLevel = argument == "-O" ? 1 : std::max(argument[2] - '0', 0);
  } else if (argument.starts_with("-I")) {
    includeDirectories.append(withDriveLetter(argument.substr(2)));
  } else if (argument == "-u") {
    options.uniqueRegistration = true;
  } else if (argument == "+info") {
    suppressInformational = false;
  } else if (isWord(argument, "yydebug")) {
    yydebug = 1;
  } else if (isWord(argument, "doc")) {
    skipDocumentation = false;
  } else if (isWord(argument, "color")) {
    enableColor();
  } else if (isWord(argument, "qal2")) {
    outputMode = OutputMode::CompiledObject;
  } else {
    return false;
  }
  return true;
}

/// The source is always the last argument, and the first that is no option silently ends the scan.
/// Gives nothing for -help, and when the options leave no argument over.
std::optional<Options> scanOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const size_t following = arguments.size() - 1 - i;
    if (isWord(argument, "help")) break;
    if (argument == "-f" || argument == "-o") {
      if (following == 1) return options;
      if (following > 1) (argument == "-f" ? options.asIfFromFileName : options.outputFile) = arguments[++i];
    } else if (isWord(argument, "docpath")) {
      skipDocumentation = false;
      if (following > 0) options.documentationRoot = arguments[++i];
    } else if (!applyOption(argument, options)) {
      return options;
    }
  }
  return {};
}

void resetSettings() {
  outputMode = OutputMode::CppSource;
  optimizationLevel = yydebug = 0;
  suppressInformational = skipDocumentation = true;
  includeDirectories = ZEMarray();
}

void addStandardIncludeDirectories() {
  if (const char* path = std::getenv("QAL2_INCLUDE_PATH")) {
    for (const auto& [index, directory] : ZEMsplitSearchPath(path)) includeDirectories.append(directory);
  }
  includeDirectories.append(".");
  if (const char* root = std::getenv("ORBEL_ROOT"))
    includeDirectories.append(std::string(root) + "/qal2Include");
}

std::string defaultDocumentationRoot() {
  for (const char* variable : {"QAL2_DOCUMENT_DIR", "ORBEL_ROOT"}) {
    if (const char* root = std::getenv(variable)) return root;
  }
  return ".";
}

size_t lastComponentStart(const std::string& path) { return path.find_last_of("/\\") + 1; }

size_t suffixDot(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot != 0 && dot >= lastComponentStart(path) ? dot : kNotFound;
}

std::string withSuffix(const std::string& path, const char* suffix) {
  return path.substr(0, suffixDot(path)) + suffix;
}

std::optional<std::string> derivedOutputName(const std::string& source) {
  if (source.size() > kLongestSourceName) {
    std::cerr << "file name " << source << " too long.\n";
  } else if (source.size() < kShortestSourceName) {
    std::cerr << "source file name too short\n";
  } else if (suffixDot(source) == kNotFound) {
    std::cerr << "no filename suffix to replace in " << source << '\n';
  } else {
    return withSuffix(source, outputMode == OutputMode::CompiledObject ? ".q2o" : ".cpp");
  }
  return {};
}

std::string baseName(const std::string& path) {
  const std::string name = path.substr(lastComponentStart(path));
  return name.substr(0, name.find('.'));
}

}  // namespace

std::optional<Job> parseCommandLine(const std::vector<std::string>& arguments) {
  resetSettings();
  Job job;
  job.programName = arguments.empty() ? "qal2c" : arguments.front();
  const std::optional<Options> options = scanOptions(arguments);
  if (!options) {
    printUsage(job.programName);
    return {};
  }
  addStandardIncludeDirectories();

  job.srcFile = withDriveLetter(arguments.back());
  job.asIfFromFileName = options->asIfFromFileName.value_or(arguments.back());
  const std::optional<std::string> output =
      options->outputFile ? options->outputFile : derivedOutputName(job.srcFile);
  if (!output) return {};
  job.outputFile = *output;
  job.headerName = withSuffix(job.outputFile, ".qxh");
  if (options->uniqueRegistration) job.registrationSuffix = "_" + baseName(job.headerName);
  job.documentationRoot = options->documentationRoot.value_or(defaultDocumentationRoot());
  return job;
}

}  // namespace orbel
