#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbel {

/// The files and names of one compilation.
struct Job {
  std::string programName;
  std::string srcFile;
  std::string asIfFromFileName;  ///< What diagnostics call the source.
  std::string outputFile;
  std::string headerName;  ///< Of a C++ module.

  /// With -u, "_" and the header's base name, for the registration function; otherwise empty.
  std::string registrationSuffix;

  std::string documentationRoot;
};

/// Reads the arguments, the program's name first, and the environment, and sets what settings.h
/// declares. Gives nothing after printing the usage or what is wrong with the source's name.
std::optional<Job> parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace orbel
