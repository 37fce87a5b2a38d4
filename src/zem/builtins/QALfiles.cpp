#include "zem/builtins/QALfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "types/system/dates.h"
#include "types/system/network_interfaces.h"
#include "types/system/search_path.h"
#include "types/values.h"
#include "utils/logging/log.h"
#include "zem/builtins/arguments.h"
#include "zem/objects/interned_names.h"
#include "zem/threads/ZEMthread.h"

using orbel::finishWith;
using orbel::kFailureResult;

namespace {

constexpr int kLocalTime = 0;

/// The argument as the system takes it, or null. The system would cut a path at a zero byte.
const char* pathOf(const ZEMtype& argument) {
  if (!argument.isString()) return nullptr;
  const std::string_view bytes = argument.asString().view();
  if (bytes.find('\0') != bytes.npos) return nullptr;
  return bytes.empty() ? "" : argument.asString().c_str();
}

/// Every result shares the storage of its keys and type names.
const ZEMstring& shared(const char* name) { return *ZEMinternName(name); }

const char* fileTypeName(mode_t mode) {
  constexpr std::pair<mode_t, const char*> kNames[] = {{S_IFIFO, "fifo"},        {S_IFCHR, "characterDevice"},
                                                       {S_IFDIR, "directory"},   {S_IFBLK, "blockDevice"},
                                                       {S_IFREG, "regularFile"}, {S_IFLNK, "symbolicLink"},
                                                       {S_IFSOCK, "socket"}};
  for (const auto& [type, name] : kNames) {
    if ((mode & S_IFMT) == type) return name;
  }
  return "UNKNOWN";
}

ZEMtype sizeOf(const struct stat& status) {
  const auto bytes = static_cast<uint64_t>(status.st_size);
  return bytes <= UINT32_MAX ? ZEMtype(static_cast<uint32_t>(bytes)) : ZEMtype(bytes);
}

void addTime(ZEMassoc& info, const char* secondsKey, const char* fieldsKey, time_t time) {
  const auto seconds = static_cast<uint32_t>(time);
  info[shared(secondsKey)] = seconds;
  ZEMsecondsToDateFields(info[shared(fieldsKey)], seconds, kLocalTime);
}

}  // namespace

int getFileInfo(ZEMthread* thread, ZEMtype& result, const ZEMtype& path) {
  const char* name = pathOf(path);
  struct stat status;
  if (name == nullptr || lstat(name, &status) != 0) {
    const int error = name == nullptr ? EINVAL : errno;
    if (thread != nullptr && path.isString()) thread->threadErrorCode = error;
    return finishWith(result, {});
  }

  ZEMassoc info;
  info[shared("fileName")] = path;
  info[shared("bytes")] = sizeOf(status);
  addTime(info, "lastModifiedLocalTime", "lastModified", status.st_mtime);
  addTime(info, "lastAccessLocalTime", "lastAccess", status.st_atime);
  addTime(info, "createLocalTime", "createTime", status.st_ctime);
  info[shared("type")] = shared(fileTypeName(status.st_mode));
  if (S_ISLNK(status.st_mode)) {
    info[shared("linkBytes")] = sizeOf(status);
    if (stat(name, &status) == 0) info[shared("bytes")] = sizeOf(status);
  }
  return finishWith(result, std::move(info));
}

int unlinkFile(ZEMthread*, ZEMtype& result, const ZEMtype& path) {
  const char* name = pathOf(path);
  return finishWith(result, name != nullptr ? unlink(name) : kFailureResult);
}

int removeDirectory(ZEMthread*, ZEMtype& result, const ZEMtype& path) {
  const char* name = pathOf(path);
  if (name == nullptr) return finishWith(result, kFailureResult);
  ORBEL_LOG(ioOut, kLogInfo, "rmdir(", name, ")");
  const int status = rmdir(name);
  if (status != 0) std::perror("rmdir");
  return finishWith(result, status);
}

int renameFile(ZEMthread*, ZEMtype& result, const ZEMtype& oldPath, const ZEMtype& newPath) {
  const char* from = pathOf(oldPath);
  const char* to = pathOf(newPath);
  return finishWith(result, from != nullptr && to != nullptr ? std::rename(from, to) : kFailureResult);
}

int makeDirectory(ZEMthread*, ZEMtype& result, const ZEMtype& path) {
  const char* name = pathOf(path);
  return finishWith(result, name != nullptr ? mkdir(name, ACCESSPERMS) : kFailureResult);
}

int listDirectory(ZEMthread*, ZEMtype& result, const ZEMtype& path) {
  const char* name = pathOf(path);
  const std::optional<ZEMarray> names = name != nullptr ? ZEMlistDirectory(ZEMstring(name)) : std::nullopt;
  return finishWith(result, names ? ZEMtype(*names) : ZEMtype());
}

int listInterfaces(ZEMthread*, ZEMtype& result) {
  ZEMlistInterfaces(result);
  return ZEM_BUILTIN_DONE;
}

ZEM_REGISTER_BUILTIN(getFileInfo);
ZEM_REGISTER_BUILTIN(unlinkFile);
ZEM_REGISTER_BUILTIN(removeDirectory);
ZEM_REGISTER_BUILTIN(renameFile);
ZEM_REGISTER_BUILTIN(makeDirectory);
ZEM_REGISTER_BUILTIN(listDirectory);
ZEM_REGISTER_BUILTIN(listInterfaces);
