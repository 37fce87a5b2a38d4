// tabload turns CSV tables into metadata files, and optionally into C++ headers that describe them.

#include <algorithm>

#include "tools/common/CommandLine.h"
#include "tools/tabload/Tabload.h"
#include "tools/tabload/header_file.h"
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

Tabload::Status convert(const std::string& input, const orbel::TabloadRequest& request) {
  const int descriptor = openFileByName(input.c_str(), kOpenRead);
  if (descriptor < 0) {
    ORBEL_LOG(appErr, kLogError, "Could not open file \"", input, "\"");
    return Tabload::kFailed;
  }
  const std::string outputName = request.outputName.value_or(defaultOutputName(input));
  Tabload converter(descriptor, outputName, &request.options);
  const int32_t lines = converter.processLines(converter.headingFlag);
  ORBEL_LOG(appErr, kLogInfo, "lines processed ", lines);
  if (lines < 0 || converter.status() == Tabload::kFailed) return Tabload::kFailed;

  if (request.options.cpp) {
    const std::string headerName = (outputName + ".hpp").substr(0, kMaxHeaderNameLength);
    ORBEL_LOG(appErr, kLogInfo, "header ", headerName);
    if (writeHeaderFile(converter, headerName) != 0) return Tabload::kFailed;
  }
  return converter.status();
}

}  // namespace

int main(int argc, char** argv) {
  LogManager::processCommandLine(logSubsystemSettings, argc, argv, &argc, argv);
  const auto request = orbel::parseTabloadCommandLine(argc, argv);
  if (!request) return orbel::kUsageError;

  int status = Tabload::kConverted;
  for (const std::string& input : request->inputs) status |= convert(input, *request);
  return status;
}
