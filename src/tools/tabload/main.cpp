// tabload turns CSV tables into metadata files, and optionally into C++ headers that describe them.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/common/CommandLine.h"
#include "tools/tabload/Tabload.h"
#include "tools/tabload/header_file.h"
#include "utils/base/staged_file.h"
#include "utils/logging/LogManager.h"

namespace {

/// The longest part of an input's name that the output's name keeps, and the longest header name.
constexpr size_t kMaxInputNameLength = 8175;
constexpr size_t kMaxHeaderNameLength = 2047;

std::string defaultOutputName(std::string input) {
  input.resize(std::min(input.size(), kMaxInputNameLength));
  if (input.ends_with(".csv") || input.ends_with(".CSV")) input.erase(input.rfind('.'));
  return input + ".metadata";
}

std::string headerNameOf(const std::string& outputName) {
  return (outputName + ".hpp").substr(0, kMaxHeaderNameLength);
}

/// The files that the inputs name, so that no output replaces one of them.
std::vector<orbel::FileIdentity> identitiesOf(const std::vector<std::string>& inputs) {
  std::vector<orbel::FileIdentity> identities;
  for (const std::string& input : inputs) {
    const auto identity = input == "--stdin" ? orbel::identityOf(STDIN_FILENO) : orbel::identityOf(input);
    if (identity) identities.push_back(*identity);
  }
  return identities;
}

/// Whether an output of this input would replace one of the inputs, after a message.
bool replacesInput(const std::string& outputName, const orbel::TabloadRequest& request,
                   const std::vector<orbel::FileIdentity>& inputs) {
  std::vector<std::string> outputs{outputName};
  if (request.options.cpp) outputs.push_back(headerNameOf(outputName));
  for (const std::string& name : outputs) {
    if (name == "--stdout") continue;
    const auto identity = orbel::identityOf(name);
    if (identity && std::ranges::find(inputs, *identity) != inputs.end()) {
      ORBEL_LOG(appErr, kLogError, "Could not create \"", name, "\" to output meta data: it is an input");
      return true;
    }
  }
  return false;
}

/// Whether the header would go beside an output that is no file, such as /dev/null, where it would make a
/// file of its own; after a message.
bool headerHasNoPlace(const std::string& outputName, const orbel::TabloadRequest& request) {
  if (!request.options.cpp || outputName == "--stdout") return false;
  struct stat status {};
  if (stat(outputName.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return false;
  ORBEL_LOG(appErr, kLogError, "Could not create \"", headerNameOf(outputName),
            "\" to output meta data: a header goes beside a regular file, and \"", outputName, "\" is none");
  return true;
}

Tabload::Status convert(const std::string& input, const orbel::TabloadRequest& request) {
  const std::string outputName = request.outputName.value_or(defaultOutputName(input));
  // Taken again for each input, since the output of an earlier one may be a later input.
  if (replacesInput(outputName, request, identitiesOf(request.inputs))) return Tabload::kFailed;
  if (headerHasNoPlace(outputName, request)) return Tabload::kFailed;
  const int descriptor = openFileByName(input.c_str(), kOpenRead);
  if (descriptor < 0) {
    ORBEL_LOG(appErr, kLogError, "Could not open file \"", input, "\": ", std::strerror(errno));
    return Tabload::kFailed;
  }
  Tabload converter(descriptor, outputName, &request.options);
  converter.inputName = input;
  const int32_t lines = converter.processLines(converter.headingFlag);
  ORBEL_LOG(appErr, kLogInfo, "lines processed ", lines);
  if (lines < 0 || converter.status() == Tabload::kFailed) return Tabload::kFailed;
  if (lines == 0) {
    // Without a heading there is no column to describe.
    ORBEL_LOG(appErr, kLogWarning, "\"", input, "\" is empty; \"", outputName, "\" is not written");
    return Tabload::kConverted;
  }

  std::optional<orbel::MetaDataOutput> header;
  if (request.options.cpp) {
    const std::string headerName = headerNameOf(outputName);
    ORBEL_LOG(appErr, kLogInfo, "header ", headerName);
    header = writeHeaderFile(converter, headerName);
    if (!header) return Tabload::kFailed;
  }
  // The file and its header replace what their names held together, or not at all.
  return converter.finishOutput(header ? &*header : nullptr) ? converter.status() : Tabload::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // A converter that is stopped, or that outgrows the file size limit, leaves the earlier output whole.
  orbel::removeStagedFilesOnSignals();
  LogManager::processCommandLine(logSubsystemSettings, argc, argv, &argc, argv);
  const auto request = orbel::parseTabloadCommandLine(argc, argv);
  if (!request) return orbel::kUsageError;

  int status = Tabload::kConverted;
  for (const std::string& input : request->inputs) status |= convert(input, *request);
  return status;
}
