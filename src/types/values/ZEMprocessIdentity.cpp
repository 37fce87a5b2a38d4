#include "types/values/ZEMprocessIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMprofileRecord.h"
#include "utils/time/clock.h"

namespace {

constexpr uint32_t kStartTimeMask = 0x7FFFFFFF;
constexpr size_t kMaxHostName = 255;
constexpr uint32_t kHostNameRecordSize = 128;
constexpr size_t kUserEntryBufferSize = 1024;

enum class ProcessInfo : uint8_t { ProcessID, BootTime, HostName, MillisecondsUp, ElapsedTicks };

/// A read-only counter. Those of elapsed time are brought up to date whenever they are asked.
template <ProcessInfo kind, class T>
class ZEMprocInfoCounter final : public ZEMprofileCounter<T> {
 public:
  using ZEMprofileCounter<T>::ZEMprofileCounter;

  ZEMtype value() override {
    if constexpr (kind == ProcessInfo::MillisecondsUp) this->set(static_cast<T>(millisecondsSinceStart()));
    if constexpr (kind == ProcessInfo::ElapsedTicks) this->set(static_cast<T>(ticksSinceStart()));
    return this->get();
  }
  void assign(const ZEMtype& /*newValue*/) override {}
};

template <ProcessInfo kind, uint32_t N>
class ZEMprocInfoString final : public ZEMprofileString<N> {
 public:
  using ZEMprofileString<N>::ZEMprofileString;

  void assign(const ZEMtype& /*newValue*/) override {}
};

ZEMstring readHostName() {
  if (const char* chosen = std::getenv("ORBEL_HOSTNAME")) {
    return ZEMstring(std::string_view(chosen).substr(0, kMaxHostName));
  }
  char name[kMaxHostName + 1];
  if (gethostname(name, sizeof name) != 0) return ZEMstring("UNKNOWN-HOSTNAME");
  return ZEMstring(std::string_view(name, strnlen(name, kMaxHostName)));
}

[[maybe_unused]] const ZEMprocessIdentity& identityAtStart = processIdentity();

}  // namespace

ZEMprocessIdentity::ZEMprocessIdentity()
    : bootTicks(readTicks()),
      bootMilliseconds(static_cast<uint64_t>(currentMilliseconds())),
      hostName(readHostName()),
      startMilliseconds(bootMilliseconds & kStartTimeMask),
      processID(static_cast<uint32_t>(getpid())),
      hostHash(ZEMhash(hostName)) {
  // The profile list keeps these for the life of the process.
  new ZEMprocInfoCounter<ProcessInfo::ProcessID, uint32_t>("processID", processID);
  new ZEMprocInfoCounter<ProcessInfo::BootTime, uint64_t>("bootTime", startMilliseconds);
  new ZEMprocInfoCounter<ProcessInfo::MillisecondsUp, uint64_t>("millisecondsUp");
  new ZEMprocInfoCounter<ProcessInfo::ElapsedTicks, uint64_t>("elapsedCPUticks");
  hostNameRecord =
      new ZEMprocInfoString<ProcessInfo::HostName, kHostNameRecordSize>("hostName", hostName.c_str());
}

const ZEMprocessIdentity& processIdentity() {
  static const ZEMprocessIdentity& identity = *new ZEMprocessIdentity;
  return identity;
}

std::optional<ZEMstring> ZEMprocessUserName() {
  std::vector<char> buffer(kUserEntryBufferSize);
  passwd entry;
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(2 * buffer.size());
  }
  if (found == nullptr) return std::nullopt;
  return ZEMstring(found->pw_name);
}
