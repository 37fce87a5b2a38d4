#include "types/system/lock_regions.h"

#include <cstdio>

namespace {

/// A cache line each, so that busy regions do not slow their neighbours.
struct alignas(64) Region {
  pthread_mutex_t mutex;
};

// The plain regions are held for a few instructions at a time by every kernel thread, as the queue is for
// each slice, so that a kernel thread that finds one taken does better to spin for a moment than to sleep and
// be woken again, which costs two switches. They are ready before any code runs, so that taking one tests
// nothing first.
constexpr Region kPlain{PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP};
constexpr Region kRecursive{PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
constinit Region regions[ZEM_REGION_COUNT] = {kPlain, kPlain, kPlain,     kPlain,    kPlain,
                                              kPlain, kPlain, kRecursive, kRecursive};
static_assert(ZEM_REGION_SOCKET_SCHEMES == 7 && ZEM_REGION_COUNT == 9,
              "regions 7 and 8 are the recursive ones");

pthread_mutex_t* mutexOf(uint32_t regionId) { return &regions[regionId].mutex; }

void reportRefusal(const char* call, uint32_t regionId, int code) {
  if (code != 0) std::fprintf(stderr, "%s failed regionId=%u rc=%d\n", call, regionId, code);
}

}  // namespace

bool ZEMinitMutexRegions() { return true; }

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
