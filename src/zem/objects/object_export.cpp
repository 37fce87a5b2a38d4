#include "zem/objects/object_export.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/admission.h"
#include "zem/objects/class_messages.h"
#include "zem/objects/standard_object.h"
#include "zem/objects/store_proof.h"

namespace {

/// The issued lists come after the grants, and the held ones last, each only when there are any, so that
/// data written before they travelled reads as an object that had none. The list of the OID is among the
/// issued ones only when the object issued it; otherwise it is held, and stands in no list of its own.
enum ObjectElement : ARRAY_SUBSCRIPT_t { kOID, kClassIdentity, kLevels, kGrants, kIssuedACLs, kHeldACLs };
enum IdentityElement : ARRAY_SUBSCRIPT_t { kClassName, kVersion, kNameSpace };
enum GrantElement : ARRAY_SUBSCRIPT_t { kMethodName, kKeep, kLevel };

constexpr char kOperation[] = "importObject";

/// Held while an object takes its old identity, so that two imports of one object cannot both succeed.
constinit std::mutex identityMutex;

bool isClassIdentity(const ZEMtype& value) {
  if (!value.isArray()) return false;
  const ZEMarray& identity = value.asArray();
  return identity[kClassName].isString() && identity[kVersion].isInteger() && identity[kNameSpace].isString();
}

/// The grants before the first gap or nameless one; nothing when one has another shape.
std::optional<std::vector<ZEMconcurrencyGrant>> readGrants(const ZEMtype& list) {
  if (!list.isArray()) return std::nullopt;
  std::vector<ZEMconcurrencyGrant> grants;
  for (ARRAY_SUBSCRIPT_t i = 0; const ZEMtype* element = list.asArray()->find(i); ++i) {
    if (!element->isArray()) return std::nullopt;
    const ZEMarray& grant = element->asArray();
    if (!grant[kMethodName].isString()) break;
    if (!grant[kKeep].isInteger() || !grant[kLevel].isInteger()) return std::nullopt;
    grants.push_back(
        {grant[kMethodName].asString(), grant[kLevel].toNumber<int32_t>(), grant[kKeep].isTrue()});
  }
  return grants;
}

/// The access lists of that element, in order; nothing when it is there but not an array of lists alone.
std::optional<std::vector<ZEMassoc>> readACLs(const ZEMarray& parts, ObjectElement index) {
  const ZEMtype* const element = parts->find(index);
  if (element == nullptr) return std::vector<ZEMassoc>();
  if (!element->isArray()) return std::nullopt;
  std::vector<ZEMassoc> lists;
  for (const auto& [index, acl] : element->asArray()) {
    if (!acl.isAssoc()) return std::nullopt;
    lists.push_back(acl.asAssoc());
  }
  return lists;
}

bool contains(const std::vector<ZEMassoc>& lists, const ZEMassoc& acl) {
  return std::ranges::any_of(lists, [&](const ZEMassoc& list) { return list->equals(*acl); });
}

/// The lists but for `skipped`; nil when there are none.
ZEMtype listsWithout(const std::vector<ZEMassoc>& all, const ZEMassoc* skipped) {
  ZEMarray lists;
  for (const ZEMassoc& acl : all) {
    if (skipped == nullptr || !acl->equals(**skipped)) lists.append(acl);
  }
  return lists.empty() ? ZEMtype() : ZEMtype(lists);
}

/// One import. Every step that can fail comes before the object is made.
class Import {
 public:
  Import(const ZEMarray& parts, bool newIdentity, orbel::StoredDataProof proof, ZEMtype* status)
      : parts_(parts),
        newIdentity_(newIdentity),
        proven_(proof == orbel::StoredDataProof::Proven),
        status_(status) {}

  std::unique_ptr<ZEMoid> run() {
    if (!checkOID() || !checkShapes() || !findRecord() || !resolveRecord() || !checkLevels()) return nullptr;
    return build();
  }

 private:
  bool fail(const ZEMtype& reason) const {
    orbel::setIfWanted(status_, reason);
    return false;
  }

  bool fail(ZEMstatus code) const { return fail(ZEMtype(int32_t{code})); }

  bool checkOID() const {
    if (!parts_[kOID].isOID()) return fail(ZEM_MALFORMED_DATA);
    return newIdentity_ || !parts_[kOID].asOID()->isInternal() || fail(ZEM_OBJECT_ALREADY_LIVES);
  }

  bool checkShapes() {
    grants_ = readGrants(parts_[kGrants]);
    issuedACLs_ = readACLs(parts_, kIssuedACLs);
    heldACLs_ = readACLs(parts_, kHeldACLs);
    const bool wellFormed = grants_ && issuedACLs_ && heldACLs_ && isClassIdentity(parts_[kClassIdentity]) &&
                            parts_[kLevels].isArray();
    return wellFormed || fail(ZEM_MALFORMED_DATA);
  }

  bool findRecord() {
    const ZEMarray& identity = parts_[kClassIdentity].asArray();
    const ZEMstring& className = identity[kClassName].asString();
    const ZEMstring& nameSpace = identity[kNameSpace].asString();
    const auto version = identity[kVersion].toNumber<uint32_t>();
    record_ = findClass(className, version, &nameSpace);
    if (record_) return true;

    const ZEMtype message = orbel::noSuchClassMessage(kOperation, nameSpace, className, version);
    ORBEL_LOG(defaultLogManager ? appFile : appErr, kLogError,
              ZEMdebugging(ZEM_DEBUG_LOG3) ? message : ZEMtype(""));
    return fail(message);
  }

  bool resolveRecord() const {
    const std::optional<ZEMnlm> message = orbel::resolutionFailure(kOperation, *record_);
    if (!message) return true;
    if (ZEMdebugging(ZEM_DEBUG_LOG2)) std::cerr << ZEMtype(*message) << '\n';
    return ZEMdebugging(ZEM_DEBUG_LOG3) && fail(*message);
  }

  bool checkLevels() const {
    const size_t levels = parts_[kLevels].asArray().size();
    if (levels == record_->tableSize()) return true;
    ORBEL_LOG(appErr, kLogWarning, "decoded data has ", levels,
              " levels, inheritListTotal=", record_->tableSize());
    return fail(ZEM_MALFORMED_DATA);
  }

  std::unique_ptr<ZEMoid> build() const {
    // Once old OIDs reach the object, anyone may delete it.
    const orbel::Ref<ZEMobjectInstance> object(new ZEMobjectInstance(record_));
    for (uint32_t level = 0; level < record_->tableSize(); ++level) {
      record_->classAt(level)->importInstanceData(object->instanceData(level),
                                                  parts_[kLevels].asArray()[level]);
    }
    // The data may well hold watchers.
    object->noteWatched();
    for (const ZEMconcurrencyGrant& grant : *grants_) {
      allowConcurrentMethod(object.get(), grant.methodName, grant.level, grant.keep);
    }
    const ZEMoid& old = parts_[kOID].asOID();
    // The handle that the import gives carries the list of the OID in the data only when the environment
    // wrote them: passed on, a handle issues its list, so a list that anyone may have written there would
    // reach a peer with the rights of one that the environment gave out.
    const ZEMassoc own = proven_ ? old->attributes() : ZEMassoc();
    if (newIdentity_) return std::make_unique<ZEMoid>(object.get(), own);
    object->adoptIdentity(old->words());
    // The lists came from bytes that named the object wherever it was, and whoever had them keeps them.
    // They must be known before an OID of the object can be read again, and before the OIDs that came in
    // while it was away are settled against them. Data that the environment cannot prove it wrote may
    // have been written by anyone, so its lists grant nothing: the object has only what was issued here.
    if (proven_) {
      for (const ZEMassoc& acl : *issuedACLs_) object->issueACL(acl);
      if (!contains(*issuedACLs_, own)) object->holdACL(own);
      for (const ZEMassoc& acl : *heldACLs_) object->holdACL(acl);
    }
    issueListsGivenOutWhileAway(old->words(), object.get());
    auto oid = std::make_unique<ZEMoid>(object.get(), own);
    convertExternalReferences(old->words(), object.get());
    return oid;
  }

  const ZEMarray& parts_;
  const bool newIdentity_;
  const bool proven_;
  ZEMtype* const status_;
  std::optional<std::vector<ZEMconcurrencyGrant>> grants_;
  std::optional<std::vector<ZEMassoc>> issuedACLs_;
  std::optional<std::vector<ZEMassoc>> heldACLs_;
  ZEMclass* record_ = nullptr;
};

}  // namespace

int encodeObject(ZEMthread* thread) {
  const ZEMobjectInstance& object = *thread->object();
  ZEMtype grants = ZEMarray();
  listConcurrencyGrants(&object, grants);
  const ZEMtype& oid = thread->getThisObject();
  ZEMarray parts =
      ZEMarray::of({oid, orbel::identityOfClass(*object.objectClass), orbel::variablesOf(object), grants});
  ZEMtype issued = listsWithout(object.issuedACLs(), nullptr);
  ZEMtype held = listsWithout(object.heldACLs(), oid.isOID() ? &oid.asOID()->attributes() : nullptr);
  if (!issued.isNil() || !held.isNil())
    parts.append(issued.isNil() ? ZEMtype(ZEMarray()) : std::move(issued));
  if (!held.isNil()) parts.append(std::move(held));
  // The data goes to the store, not to a peer: the lists of the OIDs in it are held, not issued.
  const std::optional<ZEMstring> bytes = [&] {
    const orbel::WritingStoredData stored;
    return orbel::encodeToString(parts, kPlainEncoding);
  }();
  if (!bytes)
    ORBEL_LOG(appErr, kLogError, "encodeObject: cannot encode an object of class ", object.className());
  returnReply(thread, bytes ? ZEMtype(orbel::withStoreProof(*bytes)) : ZEMtype());
  return 0;
}

std::unique_ptr<ZEMoid> importObject(const ZEMstring& data, bool newIdentity, ZEMtype* status) {
  // The proof is checked before anything is decoded, since the OIDs take their rights as they are read.
  const orbel::StoredDataProof proof =
      orbel::hasStoreProof(data) ? orbel::StoredDataProof::Proven : orbel::StoredDataProof::Unproven;
  const std::unique_ptr<const ZEMtype> decoded = [&] {
    const orbel::ReadingStoredData stored(proof);
    return orbel::decodeFromString(data);
  }();
  if (!decoded || !decoded->isArray()) {
    orbel::setIfWanted(status, int32_t{ZEM_MALFORMED_DATA});
    return nullptr;
  }
  std::unique_lock lock(identityMutex, std::defer_lock);
  if (!newIdentity) lock.lock();
  return Import(decoded->asArray(), newIdentity, proof, status).run();
}

int importObjectBuiltin(ZEMthread*, ZEMtype& result, const ZEMtype& data, const ZEMtype& newIdentity) {
  ZEMtype outcome;
  if (data.isString()) {
    if (const std::unique_ptr<ZEMoid> oid = importObject(data.asString(), newIdentity.isTrue(), &outcome)) {
      outcome = *oid;
    } else {
      ORBEL_LOG(appErr, kLogError, "Error when doing import, retCode=", outcome);
    }
  }
  result = std::move(outcome);
  return ZEM_BUILTIN_DONE;
}
