// The version and the platform of this build, as profile records. The connection handshake announces
// the version to its peer.

#include "types/values/ZEMprofileRecord.h"
#include "utils/base/Immortal.h"

namespace {

using VersionNumber = orbel::Immortal<ZEMprofileCounter<uint32_t>>;
using PlatformName = orbel::Immortal<ZEMprofileString<32>>;

VersionNumber majorVersion("orbel_major_version", 8U);
VersionNumber minorVersion("orbel_minor_version", 2U);
VersionNumber releaseVersion("orbel_release_version", 2U);
PlatformName operatingSystem("orbel_os", "Linux");
PlatformName processor("orbel_cpu", "amd64");

}  // namespace
