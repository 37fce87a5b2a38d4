#include "types/system/lock_regions.h"

#include <array>
#include <cstdio>

namespace {

constexpr uint32_t kFirstRecursiveRegion = ZEM_REGION_SOCKET_SCHEMES;

struct RegionTable {
  /// A cache line each, so that busy regions do not slow their neighbours.
  struct alignas(64) Region {
    pthread_mutex_t mutex;
  };

  RegionTable() {
    for (uint32_t id = 0; id < ZEM_REGION_COUNT; ++id) {
      if (id >= kFirstRecursiveRegion) {
        ZEMinitMutex(&regions[id].mutex, 1);
      } else {
        initBriefMutex(&regions[id].mutex);
      }
    }
  }

  /// The plain regions are held for a few instructions at a time by every kernel thread, as the queue is
  /// for each slice, so that a kernel thread that finds one taken does better to spin for a moment than
  /// to sleep and be woken again, which costs two switches.
  static void initBriefMutex(pthread_mutex_t* mutex) {
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
#else
    ZEMinitMutex(mutex, 0);
#endif
  }

  std::array<Region, ZEM_REGION_COUNT> regions;
};

RegionTable& regionTable() {
  static RegionTable table;
  return table;
}

pthread_mutex_t* mutexOf(uint32_t regionId) { return &regionTable().regions[regionId].mutex; }

void reportRefusal(const char* call, uint32_t regionId, int code) {
  if (code != 0) std::fprintf(stderr, "%s failed regionId=%u rc=%d\n", call, regionId, code);
}

}  // namespace

bool ZEMinitMutexRegions() {
  regionTable();
  return true;
}

void ZEMlockRegion(uint32_t regionId) {
  reportRefusal("pthread_mutex_lock", regionId, pthread_mutex_lock(mutexOf(regionId)));
}

void ZEMunlockRegion(uint32_t regionId) {
  reportRefusal("pthread_mutex_unlock", regionId, pthread_mutex_unlock(mutexOf(regionId)));
}

bool ZEMinitMutex(pthread_mutex_t* mutex, int recursive) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return true;
}

int ZEMdestroyMutex(pthread_mutex_t* mutex) { return pthread_mutex_destroy(mutex); }

int ZEMinitCondition(pthread_cond_t* condition) { return pthread_cond_init(condition, nullptr); }

int ZEMdestroyCondition(pthread_cond_t* condition) { return pthread_cond_destroy(condition); }

int ZEMwaitCondition(pthread_cond_t* condition, uint32_t regionId) {
  pthread_cond_wait(condition, mutexOf(regionId));
  return 0;
}

int ZEMsignalCondition(pthread_cond_t* condition) {
  pthread_cond_signal(condition);
  return 0;
}
