#include "types/system/search_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "types/system/ZEMnlmCatalog.h"

namespace {

/// A shorter element before a ":" is taken for a drive.
constexpr size_t kShortestElementBeforeColon = 3;

/// Limits the domain and the locale, together with a directory from the environment.
constexpr size_t kCatalogPathLimit = 448;
constexpr size_t kHomeLimit = 256;

constexpr std::string_view kLeavesDirectory("/\\\0", 3);

enum class Accept { AnyFile, RegularFile };

std::string withSlashes(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::optional<ZEMstring> findFile(std::string_view name, const ZEMarray& directories, Accept accept) {
  for (ARRAY_SUBSCRIPT_t i = 0; directories->elementExists(i); ++i) {
    if (!directories[i].isString()) continue;
    std::string path = std::string(directories[i].asString().view()).append("/").append(name);
    struct stat status;
    if (stat(withSlashes(path).c_str(), &status) != 0) continue;
    if (accept == Accept::AnyFile || S_ISREG(status.st_mode)) return ZEMstring(std::move(path));
  }
  return std::nullopt;
}

std::optional<std::string> environmentValue(const char* name) {
  const char* const value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

std::optional<std::string> homeDirectory() {
  if (auto home = environmentValue("HOME")) return home;
  std::string home;
  for (const char* name : {"HOMEDRIVE", "HOMEPATH"}) {
    const std::string part = environmentValue(name).value_or("");
    if (home.size() + part.size() < kHomeLimit) home += part;
  }
  if (home.empty()) return std::nullopt;
  return home;
}

/// The home and the installation directory count only when they are shorter than `room`.
ZEMarray catalogDirectories(size_t room) {
  ZEMarray directories;
  for (const char* name : {"ORBEL_NLSPATH", "NLSPATH"}) {
    const ZEMarray listed = ZEMsplitSearchPath(ZEMstring(environmentValue(name).value_or("")));
    for (const auto& element : listed) directories.append(element.value);
  }
  directories.append(".");
  const auto addBelow = [&](const std::optional<std::string>& base, const char* directory) {
    if (base && base->size() < room) directories.append(*base + directory);
  };
  addBelow(homeDirectory(), "/.orbel/NLMcatalogs");
  addBelow(environmentValue("ORBEL_ROOT"), "/NLMcatalogs");
  return directories;
}

}  // namespace

std::optional<ZEMarray> ZEMlistDirectory(const ZEMstring& path, int* error) {
  const std::string platformPath = withSlashes(path.view());
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(platformPath.c_str()), closedir);
  if (error != nullptr) *error = directory != nullptr ? 0 : errno;
  if (directory == nullptr) return std::nullopt;
  ZEMarray names;
  while (const dirent* entry = readdir(directory.get())) names.append(entry->d_name);
  return names;
}

ZEMarray ZEMsplitSearchPath(const ZEMstring& text) {
  ZEMarray directories;
  std::string element;
  for (const char byte : withSlashes(text.view())) {
    if (byte == ';' || (byte == ':' && element.size() >= kShortestElementBeforeColon)) {
      directories.append(std::exchange(element, {}));
    } else {
      element += byte;
    }
  }
  if (!element.empty()) directories.append(element);
  return directories;
}

std::optional<ZEMstring> ZEMfindFileInDirectories(const ZEMstring& name, const ZEMarray& directories) {
  return findFile(name.view(), directories, Accept::AnyFile);
}

std::optional<ZEMstring> ZEMfindFileOnPath(const ZEMstring& name, const ZEMstring& searchPath) {
  return ZEMfindFileInDirectories(name, ZEMsplitSearchPath(searchPath));
}

std::optional<ZEMstring> ZEMfindCatalogFile(const ZEMnlmCatalog& catalog) {
  const size_t nameLength = catalog.domain().length() + catalog.locale().length();
  if (nameLength > kCatalogPathLimit) return std::nullopt;
  const std::string domain(catalog.domain().view());
  const std::string locale(catalog.locale().view());
  if ((domain + locale).find_first_of(kLeavesDirectory) != std::string::npos) return std::nullopt;
  const ZEMarray directories = catalogDirectories(kCatalogPathLimit - nameLength);
  for (const std::string& name : {domain + "-" + locale + ".nlmcat", domain + "-C.nlmcat", domain}) {
    if (auto path = findFile(name, directories, Accept::RegularFile)) return path;
  }
  return std::nullopt;
}
