#include "zem/boot/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "zem/boot/module_list.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace {

struct LoadedModules {
  /// Recursive, since a registration function may load the modules that it builds on.
  std::recursive_mutex mutex;
  std::map<std::pair<dev_t, ino_t>, void*> handles;
};

LoadedModules& loadedModules() {
  static auto* const modules = new LoadedModules;
  return *modules;
}

/// Device and inode as one number, for messages.
unsigned long identityOf(const struct stat& file) { return file.st_dev << 32 | file.st_ino; }

/// "Account" for "/opt/mods/Account.so"; empty for a name without an extension.
std::string filePartOf(std::string_view path) {
  const std::string_view base = path.substr(path.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  return std::string(base.substr(0, dot == std::string_view::npos ? 0 : dot));
}

void* openModule(std::string_view path) {
  // Given a bare name, dlopen would search the library path and not take the file that we examined.
  const std::string file = (path.find('/') == std::string_view::npos ? "./" : "") + std::string(path);
  return dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

void registerModule(void* handle, const char* path) {
  const std::string plain = "INIT_DECLARE";
  const std::string unique = plain + "_" + filePartOf(path);
  for (const std::string& symbol : {"_" + plain, plain, "_" + unique, unique}) {
    if (const auto registration = reinterpret_cast<initFP>(dlsym(handle, symbol.c_str()))) {
      std::printf("doing call of function %s()\n", symbol.c_str());
      std::fflush(stdout);
      registration();
      return;
    }
  }
  std::printf("ldLoad: No [-]INIT_DECLARE[_fileName] symbols in %s\n", path);
}

int32_t loadOnce(const char* path, const struct stat& file) {
  LoadedModules& modules = loadedModules();
  const std::lock_guard lock(modules.mutex);
  const std::pair key(file.st_dev, file.st_ino);
  if (modules.handles.contains(key)) {
    std::printf("ldLoad: (%ld) %s is already loaded\n", static_cast<long>(identityOf(file)), path);
    return -1;
  }
  void* handle = openModule(path);
  if (!handle) {
    std::printf("ldLoad: failed %s %s\n", path, dlerror());
    return -1;
  }
  modules.handles.emplace(key, handle);
  std::printf("ldLoad: loaded file %s %p %lx\n", path, handle, identityOf(file));
  registerModule(handle, path);
  return 0;
}

}  // namespace

int32_t ldLoad(const char* path) {
  struct stat file {};
  if (stat(path, &file) != 0 || !S_ISREG(file.st_mode)) return -1;
  const int32_t status = loadOnce(path, file);
  std::fflush(stdout);
  return status;
}

int ldLoadBuiltin(ZEMthread*, ZEMtype& result, const ZEMtype& path) {
  constexpr std::string_view kScheme = "file:";
  std::string_view text = path.isString() ? path.asString().view() : "";
  if (text.starts_with(kScheme)) text.remove_prefix(kScheme.size());
  // A zero byte would cut the path short, and so name another file.
  result = text.find('\0') == std::string_view::npos ? ldLoad(std::string(text).c_str()) : -1;
  return ZEM_BUILTIN_DONE;
}
