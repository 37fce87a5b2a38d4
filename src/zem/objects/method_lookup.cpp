#include "zem/objects/method_lookup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "types/values/ZEMfunctions.h"
#include "types/values/printing.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"

namespace {

constexpr uint32_t kSignatureArguments = 8;

uint32_t signatureOf(const ZEMinvocation& call) {
  if (call.signature != 0) return call.signature;
  // Most sends have no arguments, and so all the same signature.
  static const uint32_t noArguments = packSignature(0, nullptr, nullptr);
  if (call.argc == 0) return noArguments;
  const uint32_t count = std::min(call.argc, kSignatureArguments);
  uint32_t tags[kSignatureArguments] = {};
  for (uint32_t index = 0; index < count; ++index) tags[index] = call.argv[index].type;
  return packSignature(static_cast<int32_t>(count), tags, nullptr);
}

ORBEL_COLD void reportMiss(const ZEMclass& objectClass, const ZEMinvocation& call) {
  ORBEL_LOG(appErr, kLogError, "No such method ", call.method, " in class ", objectClass.name);
  ORBEL_LOG(appErr, kLogInfo, "\tinheritanceLevel=", static_cast<int32_t>(call.level));
  ORBEL_LOG(appErr, kLogInfo, "\tsearch order:");
  for (const uint32_t level : objectClass.getSearchOrder(call.level)) {
    ORBEL_LOG(appErr, kLogInfo, "\t\t", objectClass.classAt(level)->name);
  }
}

}  // namespace

ZEMinvocationData* orbel::matchMethod(const ZEMobject* object, uint32_t* classIndex,
                                      const ZEMinvocation& call) {
  ZEMinvocationData* const found = matchMethodQuietly(object, classIndex, call);
  if (!found) reportMiss(*object->objectClass, call);
  return found;
}

ZEMinvocationData* orbel::matchMethodQuietly(const ZEMobject* object, uint32_t* classIndex,
                                             const ZEMinvocation& call) {
  const ZEMclass& objectClass = *object->objectClass;
  const uint32_t signature = signatureOf(call);
  // The class computes a hash of 0 from the name only in the rare case that needs one.
  const uint32_t hash = call.hash;
  for (const uint32_t level : objectClass.getSearchOrder(call.level)) {
    if (call.classIndex != ZEM_ANY_CLASS && call.classIndex != level) continue;
    const ZEMmethod* method = objectClass.classAt(level)->lookupMethod(call.method, hash);
    if (ZEMinvocationData* found = method ? method->matchAlternative(signature) : nullptr) {
      setIfWanted(classIndex, level);
      return found;
    }
  }
  return nullptr;
}

ZEMinvocationData* findMethod(const ZEMobject* object, uint32_t* classIndex, const ZEMinvocation& call) {
  ZEMinvocationData* const found = orbel::matchMethod(object, classIndex, call);
  if (found) found->totalInvocations.fetch_add(1, std::memory_order_relaxed);
  return found;
}

namespace {

/// A prime, since addresses select the entries.
constexpr size_t kRememberedCalls = 61;

/// The kinds of a call's arguments, as far as a signature tells them apart.
struct ArgumentKinds {
  uint32_t count = 0;
  std::array<uint32_t, kSignatureArguments> tags{};

  ArgumentKinds() = default;
  explicit ArgumentKinds(std::span<const ZEMtype> arguments)
      : count(static_cast<uint32_t>(std::min<size_t>(arguments.size(), kSignatureArguments))) {
    for (uint32_t index = 0; index < count; ++index) tags[index] = arguments[index].type;
  }
  /// Whether these are the kinds of the arguments.
  bool describe(std::span<const ZEMtype> arguments) const {
    if (count != std::min<size_t>(arguments.size(), kSignatureArguments)) return false;
    for (uint32_t index = 0; index < count; ++index) {
      if (tags[index] != arguments[index].type) return false;
    }
    return true;
  }
  uint32_t signature() const { return packSignature(static_cast<int32_t>(count), tags.data(), nullptr); }
};

struct RememberedCall {
  uint64_t version = 0;
  const ZEMclass* objectClass = nullptr;
  ArgumentKinds kinds;
  std::optional<ZEMstring> name;
  /// The caller's own name, whose storage this reference keeps from being changed or freed: a call that
  /// names the same storage has the same name without a comparison of the text.
  std::optional<ZEMstring> key;
  orbel::OwnMethod found;
};

}  // namespace

void orbel::noteMethodsChanged() { currentMethodsVersion.fetch_add(1, std::memory_order_acq_rel); }

orbel::OwnMethod orbel::matchOwnMethod(const ZEMobject* object, const ZEMoid& target, const ZEMstring& method,
                                       uint32_t hash, std::span<const ZEMtype> arguments,
                                       const ZEMarray& argv) {
  static thread_local std::array<RememberedCall, kRememberedCalls> remembered;
  const ZEMclass* const objectClass = object->objectClass;
  const uint64_t version = methodsVersion();
  const auto place = reinterpret_cast<uintptr_t>(method.storage()) ^ reinterpret_cast<uintptr_t>(objectClass);
  const uint32_t firstKind = arguments.empty() ? ZEM_NIL : arguments[0].type;
  RememberedCall& entry = remembered[(place ^ firstKind) % kRememberedCalls];
  if (entry.version == version && entry.objectClass == objectClass && entry.kinds.describe(arguments) &&
      ((entry.key && entry.key->storage() == method.storage()) ||
       (*entry.name == method && entry.name->kind() == method.kind()))) {
    return entry.found;
  }
  const ArgumentKinds kinds(arguments);
  // Only eight nil arguments have a signature of 0, which would have it taken from argv.
  const uint32_t signature = kinds.signature();
  uint32_t level = 0;
  ZEMinvocationData* const found = matchMethod(object, &level,
                                               {.method = method,
                                                .hash = hash,
                                                .target = target,
                                                .argc = static_cast<uint32_t>(arguments.size()),
                                                .argv = argv,
                                                .signature = signature});
  if (!found) return {};
  if (!entry.name || *entry.name != method || entry.name->kind() != method.kind()) {
    entry.name.emplace(method.view(), method.kind());
  }
  if (!entry.key || entry.key->storage() != method.storage()) entry.key.emplace(method);
  entry.version = version;
  entry.objectClass = objectClass;
  entry.kinds = kinds;
  entry.found = {found, level, &*entry.name};
  return entry.found;
}
