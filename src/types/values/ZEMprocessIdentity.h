#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "types/values/ZEMstring.h"

class ZEMprofileRecord;

/// The last three words of an OID, which tell the objects of different processes apart.
using ZEMoriginWords = std::array<uint32_t, 3>;

/// Who this process is, fixed at its start. It also publishes the profile records "processID",
/// "bootTime", "millisecondsUp", "elapsedCPUticks" and "hostName".
struct ZEMprocessIdentity {
  ZEMoriginWords originWords() const { return {startMilliseconds, processID, hostHash}; }

  uint64_t bootTicks;          ///< The processor's time-stamp counter.
  uint64_t bootMilliseconds;   ///< Since the epoch.
  ZEMstring hostName;          ///< ORBEL_HOSTNAME, or else the system's; at most 255 bytes.
  uint32_t startMilliseconds;  ///< The low 31 bits of bootMilliseconds.
  uint32_t processID;
  uint32_t hostHash;
  ZEMprofileRecord* hostNameRecord;

 private:
  friend const ZEMprocessIdentity& processIdentity();
  ZEMprocessIdentity();
};

/// Usable from any static initialiser, and never destroyed.
const ZEMprocessIdentity& processIdentity();

/// The login name of the real user; none when the user database has no entry.
std::optional<ZEMstring> ZEMprocessUserName();
