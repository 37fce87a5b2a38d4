#pragma once

#include <optional>
#include <string>
#include <vector>

struct ColumnRename {
  std::string destColumnName;  ///< Empty to leave the column out.
  std::string srcColumn;
};

struct TabloadOptions {
  std::vector<ColumnRename> renames;  ///< The first that matches a column counts.
  std::string structName = "CSVmeta";
  std::string magicNumber = "METADATA";
  bool verbose = false;
  bool cpp = false;
  bool dense = false;
  bool reorder = false;
};

namespace orbel {

/// All that a command line asks for.
struct TabloadRequest {
  TabloadOptions options;
  std::optional<std::string> outputName;
  std::vector<std::string> inputs;
};

/// None after the usage text or a message.
std::optional<TabloadRequest> parseTabloadCommandLine(int count, char** vector);

}  // namespace orbel
