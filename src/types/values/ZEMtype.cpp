#include "types/values/ZEMtype.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMset.h"
#include "utils/base/Immortal.h"
#include "utils/logging/log.h"

namespace {

constinit const orbel::Immortal<ZEMtype> nil;

/// Destroying a container destroys its elements, and a program may chain a million assocs into a list.
/// Beyond this depth, storages are handed back to the outermost release so that the stack stays small.
constexpr int kMaxReleaseDepth = 200;

thread_local int releaseDepth = 0;
thread_local std::vector<ZEMreferenceCount*>* postponedReleases = nullptr;

void releasePostponed() {
  while (!postponedReleases->empty()) {
    ZEMreferenceCount* storage = postponedReleases->back();
    postponedReleases->pop_back();
    storage->removeReference();
  }
  delete std::exchange(postponedReleases, nullptr);
}

void releaseContainer(ZEMreferenceCount* storage) {
  if (releaseDepth == kMaxReleaseDepth) {
    if (postponedReleases == nullptr) postponedReleases = new std::vector<ZEMreferenceCount*>;
    postponedReleases->push_back(storage);
    return;
  }
  ++releaseDepth;
  storage->removeReference();
  if (releaseDepth == 1 && postponedReleases != nullptr) releasePostponed();
  --releaseDepth;
}

}  // namespace

constinit const ZEMtype& sharedNilValue = nil.value;

ZEMtype::ZEMtype(const ZEMset& set) : value{.set = new ZEMset(set)}, type(ZEM_SET) {}

ZEMtype ZEMtype::ofType(int32_t tag) {
  if (orbel::kSelfContainedKinds.contains(tag)) return ZEMtype(Bits{{}, static_cast<uint32_t>(tag)});
  switch (tag) {
    case ZEM_OID:
    case ZEM_NLM:
    case ZEM_POINTER:
    case ZEM_ANY:
      return {};
    case ZEM_STRING:
      return ZEMstring();
    case ZEM_ARRAY:
      return ZEMarray();
    case ZEM_ASSOC:
      return ZEMassoc();
    case ZEM_SET:
      return ZEMset();
    case ZEM_FIXED:
      return ZEMfixed();
    default:
      std::fprintf(stderr, "inititializeAsType:  illegal type=%d\n", tag);
      badTypeBreakpoint();
  }
}

ZEMtype::Bits ZEMtype::share(Bits source) {
  if (source.type == ZEM_POINTER) source = source.value.pointer->target().bits();
  if (source.type == ZEM_SET) {
    source.value.set = new ZEMset(*source.value.set);
  } else if (orbel::kReferenceKinds.contains(source.type)) {
    if (source.value.storage != nullptr) source.value.storage->addReference();
  } else if (!orbel::kSelfContainedKinds.contains(source.type)) {
    std::fprintf(stderr, "ZEMtype::operator= UNKNOWN TYPE: %u\n", source.type);
    badTypeBreakpoint();
  }
  return source;
}

void ZEMtype::releaseHolder(Bits bits) {
  ZEMreferenceCount* storage =
      bits.type == ZEM_SET ? std::unique_ptr<ZEMset>(bits.value.set)->release() : bits.value.storage;
  if (storage == nullptr) return;
  if (orbel::TagSet(ZEM_ARRAY, ZEM_ASSOC, ZEM_SET).contains(bits.type)) {
    releaseContainer(storage);
  } else {
    storage->removeReference();
  }
}

ZEMtype& ZEMtype::operator=(const ZEMfixedConstant* constant) { return *this = ZEMfixed(*constant); }

ZEMtype& ZEMtype::assignFixed(const ZEMfixed& number) { return replace(number); }

ZEMtype& ZEMtype::adoptValue(ZEMtype* source) {
  return replace(std::move(*std::unique_ptr<ZEMtype>(source)));
}

void ZEMtype::makeValueUnique() {
  if (isSet()) {
    asSet().makeUnique();
  } else if (isString() || isArray() || isAssoc()) {
    value.storage = value.storage->makeUnique();
  }
}

ZEMtype ZEMshareConstant(ZEMstringInROM text, size_t length) {
  return ZEMstring(new ZEMstringStorage(text, length, ZEMstringKind::Text));
}

void badTypeBreakpoint() {
  std::fputs("bad type operation breakpoint\n", stderr);
  drainLogs();
  std::abort();
}
