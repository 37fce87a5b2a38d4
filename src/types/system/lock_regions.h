#pragma once

// The runtime guards its few process-wide tables with nine numbered mutexes, the lock regions.
// They are ready on first use, also during static initialisation, and are never destroyed.

#include <pthread.h>

#include <cstdint>

/// Regions 0 to 6 are plain mutexes; 7 and 8 are recursive. Regions 0, 5 and 8 are spare.
enum ZEMregion : uint32_t {
  ZEM_REGION_OBJECTS = 0,         ///< spare: each object guards its own admission (ZEMobjectInstance)
  ZEM_REGION_EXEC_QUEUE = 1,      ///< the queue of runnable language threads
  ZEM_REGION_OIDS = 2,            ///< the OID registry and each object's OID records
  ZEM_REGION_SELECT = 3,          ///< the I/O registrations of the select wait
  ZEM_REGION_WORKERS = 4,         ///< the kernel workers and the hand-over of slices
  ZEM_REGION_IO_DESCRIPTORS = 6,  ///< the descriptor numbers of the I/O built-ins
  ZEM_REGION_SOCKET_SCHEMES = 7,  ///< the openers of address schemes
};
inline constexpr uint32_t ZEM_REGION_COUNT = 9;

/// The regions are ready before any code runs, since they are initialised as constants; this stays for the
/// callers that set them up first, and does nothing. Always true.
bool ZEMinitMutexRegions();

/// The id must be below ZEM_REGION_COUNT. A refusal is reported on standard error.
void ZEMlockRegion(uint32_t regionId);
void ZEMunlockRegion(uint32_t regionId);

inline void ZEMlockSocketSchemes() { ZEMlockRegion(ZEM_REGION_SOCKET_SCHEMES); }
inline void ZEMunlockSocketSchemes() { ZEMunlockRegion(ZEM_REGION_SOCKET_SCHEMES); }

/// Holds a region for the length of a scope.
class [[nodiscard]] ZEMregionLock {
 public:
  explicit ZEMregionLock(uint32_t regionId) : regionId_(regionId) { ZEMlockRegion(regionId_); }
  ~ZEMregionLock() { ZEMunlockRegion(regionId_); }
  ZEMregionLock(const ZEMregionLock&) = delete;
  ZEMregionLock& operator=(const ZEMregionLock&) = delete;

 private:
  uint32_t regionId_;
};

/// Always true.
bool ZEMinitMutex(pthread_mutex_t* mutex, int recursive);

/// These three give the platform's result.
int ZEMdestroyMutex(pthread_mutex_t* mutex);
int ZEMinitCondition(pthread_cond_t* condition);
int ZEMdestroyCondition(pthread_cond_t* condition);

/// The caller holds the region, and tests its state again after the wake-up. Always 0.
int ZEMwaitCondition(pthread_cond_t* condition, uint32_t regionId);

/// Wakes one waiter. Always 0.
int ZEMsignalCondition(pthread_cond_t* condition);
