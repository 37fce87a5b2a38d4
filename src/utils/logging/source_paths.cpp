#include "utils/logging/source_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "utils/base/Immortal.h"
#include "utils/base/file_names.h"
#include "utils/logging/logging_api.h"

namespace {

constexpr const char* kRootVariables[] = {"ST", "BT1", "BT2", "BT3", "BT4"};
constexpr char kSubdirectory[] = "/src";
constexpr size_t kMaxPrefixes = 8;

/// What the canonical forms of all roots may take together.
constexpr size_t kCanonicalBytes = 4096;

struct PrefixTable {
  void addRoot(std::string_view root) {
    if (prefixes.size() == kMaxPrefixes) {
      std::fprintf(stderr, "LogManager: too many file prefix entries, ignoring: %s", kSubdirectory);
      return;
    }
    prefixes.push_back(std::string(root) + kSubdirectory);

    char canonical[kCanonicalBytes];
    const int length = canonicalizePath(canonical, canonicalRoom, root.data(), root.size(), false);
    if (length < 0 || root == canonical || prefixes.size() == kMaxPrefixes) return;
    prefixes.push_back(std::string(canonical) + kSubdirectory);
    canonicalRoom -= static_cast<size_t>(length);
  }

  std::vector<std::string> prefixes;
  size_t canonicalRoom = kCanonicalBytes;
  int32_t stripDepth = 0;
};

constinit orbel::Immortal<PrefixTable> table;

std::string_view withoutComponents(std::string_view path, int32_t depth) {
  size_t start = 0;
  for (; depth > 0; --depth) {
    const size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) return path;
    start = slash + 1;
  }
  return path.substr(start);
}

}  // namespace

void loadFilePrefixes() {
  table.value = {};
  table.value.stripDepth = orbel::numberFromEnvironment("GCOV_PREFIX_STRIP");
  for (const char* variable : kRootVariables) {
    if (const char* root = std::getenv(variable)) table.value.addRoot(root);
  }
}

std::string_view stripFilePrefix(std::string_view path) {
  for (const std::string& prefix : table.value.prefixes) {
    if (path.starts_with(prefix)) return path.size() > prefix.size() ? path.substr(prefix.size() + 1) : path;
  }
  return withoutComponents(path, table.value.stripDepth);
}
