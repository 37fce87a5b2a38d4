#include "types/values/ZEMoid.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "types/encoding/encodeVer1.h"
#include "types/system/lock_regions.h"
#include "types/values/ZEMoidTarget.h"
#include "types/values/oid_registry.h"
#include "types/values/oid_representations.h"
#include "utils/base/Immortal.h"

namespace {

using Representation = std::unique_ptr<ZEMoidStorageBase>;
using Standing = ZEMoidStorage::Standing;

/// Set while this kernel thread reads or writes stored data (orbel::ReadingStoredData,
/// orbel::WritingStoredData).
thread_local bool readingStoredData = false;
thread_local bool readingProvenData = false;
thread_local bool writingStoredData = false;

/// Where the bytes of a decoded OID came from.
enum class Origin : uint8_t { Peer, Store };

/// The lists that went out to peers, by the words of their OIDs, while no object of this process had the
/// words: lists of OIDs that the process made itself or read back from its own stored data, whose object
/// cannot note them as issued until it is imported again. Guarded by region 2.
std::map<ZEMoidWords, std::vector<ZEMassoc>>& listsGivenOutWhileAway() {
  static auto& lists = *new std::map<ZEMoidWords, std::vector<ZEMassoc>>;
  return lists;
}

/// The caller holds region 2.
Representation representObject(ZEMoidTarget* object, const ZEMoidWords& words, const ZEMassoc& attributes) {
  if (object->oidsDetached()) return std::make_unique<ZEMoidStorageExternal>(words, attributes);
  return std::make_unique<ZEMoidStorageInternal>(object, words, attributes);
}

/// Names what the external `model` names, and forwards as it does, under other attributes. The caller
/// holds region 2.
Representation representLike(const ZEMoidStorage& model, const ZEMassoc& attributes) {
  return std::make_unique<ZEMoidStorageExternal>(static_cast<ZEMoidStorageExternal&>(model.representation()),
                                                 attributes);
}

ZEMoidStorage* newRecord(ZEMoidTarget* object, const ZEMassoc& attributes) {
  ZEMoidWords words;
  object->fillExternalForm(words);
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return new ZEMoidStorage(representObject(object, words, attributes), Standing::Checked);
}

ZEMoidStorage* newRecord(const ZEMoidWords& words, const ZEMassoc& attributes) {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return new ZEMoidStorage(std::make_unique<ZEMoidStorageExternal>(words, attributes), Standing::Unchecked);
}

/// An OID of a living object of this process carries the rights of a list that this process issued
/// for it, or held when the process wrote the OID into its stored data, never those of the list that
/// arrived: that equal list itself, or else an empty one, which grants nothing. The caller holds region 2.
ZEMoid findOrMakeLocal(ZEMoidTarget* object, const ZEMoidWords& words, const ZEMassoc& claimed,
                       Origin origin) {
  const ZEMassoc* issued = object->issuedACL(claimed);
  if (issued == nullptr && origin == Origin::Store) issued = object->heldACL(claimed);
  const ZEMassoc rights = issued != nullptr ? *issued : ZEMassoc();
  ZEMoidStorage* const found = findInternalOIDStorage(words, &rights);
  if (found != nullptr && found->tryAddReference()) return ZEMoid(found);
  return ZEMoid(new ZEMoidStorage(representObject(object, words, rights), Standing::Checked));
}

ZEMoid findOrMake(const ZEMoidWords& words, const ZEMassoc& attributes, Origin origin) {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  if (const ZEMoidStorage* local = findInternalOIDStorage(words, nullptr))
    return findOrMakeLocal(local->targetObject<ZEMoidTarget>(), words, attributes, origin);
  ZEMoidStorage* model = nullptr;
  ZEMoidStorage* const found = findOIDStorage(words, &attributes, &model, true);
  // What a peer sent never shares a record with what the process wrote into its store itself.
  const Standing standing = origin == Origin::Store ? Standing::Stored : Standing::Unchecked;
  // The last holder drops its reference without the lock, so even a record just found may be dying.
  if (found != nullptr && found->standing() == standing && found->tryAddReference()) return ZEMoid(found);
  if (model != nullptr) return ZEMoid(new ZEMoidStorage(representLike(*model, attributes), standing));
  return ZEMoid(new ZEMoidStorage(std::make_unique<ZEMoidStorageExternal>(words, attributes), standing));
}

}  // namespace

// Objects are aligned, which leaves bit 0 of a link to one free.
static_assert(alignof(ZEMoidTarget) > 1);

/// Holds bit 0 of a record's target link for its lifetime (ZEMoidStorage::target_), waiting while another
/// thread holds it. The object that the link names stays allocated until the hold ends.
class ZEMoidStorage::HeldLink {
 public:
  explicit HeldLink(std::atomic<uintptr_t>& link) : link_(link) {
    uintptr_t value = link.load(std::memory_order_relaxed);
    for (;;) {
      if ((value & kLinkHeld) != 0) {
        std::this_thread::yield();
        value = link.load(std::memory_order_relaxed);
      } else if (link.compare_exchange_weak(value, value | kLinkHeld, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        break;
      }
    }
    value_ = value;
  }
  ~HeldLink() { link_.store(value_, std::memory_order_release); }
  HeldLink(const HeldLink&) = delete;
  HeldLink& operator=(const HeldLink&) = delete;

  ZEMoidTarget* object() const { return reinterpret_cast<ZEMoidTarget*>(value_); }
  /// What the link holds once the hold ends.
  void replace(ZEMoidTarget* object) { value_ = reinterpret_cast<uintptr_t>(object); }

 private:
  std::atomic<uintptr_t>& link_;
  uintptr_t value_;
};

ZEMoid::ZEMoid(ZEMoidTarget* object, const ZEMassoc& attributes) : ZEMoid(newRecord(object, attributes)) {}

ZEMoid::ZEMoid(const ZEMoidWords& words, const ZEMassoc& attributes) : ZEMoid(newRecord(words, attributes)) {}

ZEMoidStorage::ZEMoidStorage(Representation representation, Standing standing)
    : words_(representation->externalForm()),
      attributes_(representation->attributes),
      target_(reinterpret_cast<uintptr_t>(representation->targetObject())),
      standing_(standing),
      representation_(std::move(representation)) {
  representation_->storage = this;
  registerOIDStorage(this);
}

ZEMoidStorage::~ZEMoidStorage() {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  unregisterOIDStorage(this);
  if (isInternal()) static_cast<ZEMoidStorageInternal&>(*representation_).unlinkFromObject();
}

void ZEMoidStorage::noteGivenOut() const {
  if (givenOut_.load(std::memory_order_acquire)) return;
  // What a peer sent, or an import refused, the process issues by passing it on no more than the peer did.
  const Standing standing = this->standing();
  const bool trusted = standing == Standing::Checked || standing == Standing::Stored;
  if (!isInternal() && !trusted) return;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  if (auto* const object = targetObject<ZEMoidTarget>()) {
    object->noteIssuedACL(attributes());
  } else if (trusted && !attributes_.empty()) {
    std::vector<ZEMassoc>& lists = listsGivenOutWhileAway()[words_];
    if (std::ranges::none_of(lists, [&](const ZEMassoc& acl) { return acl->equals(*attributes_); }))
      lists.push_back(attributes_);
  }
  givenOut_.store(true, std::memory_order_release);
}

ZEMoidStorage::Written ZEMoidStorage::writeOut() const {
  if (!writingStoredData) {
    noteGivenOut();
    return Written::AsItIs;
  }
  if (standing() == Standing::Unchecked) return Written::AsPeers;
  if (storedOut_.load(std::memory_order_acquire) || !isInternal()) return Written::AsItIs;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  if (auto* const object = targetObject<ZEMoidTarget>()) {
    object->noteHeldACL(attributes());
    storedOut_.store(true, std::memory_order_release);
  }
  return Written::AsItIs;
}

void ZEMoidStorage::settleStanding(const ZEMoidTarget& object) {
  const Standing standing = this->standing();
  if (standing != Standing::Unchecked && standing != Standing::Stored) return;
  const bool granted = object.issuedACL(attributes_) != nullptr ||
                       (standing == Standing::Stored && object.heldACL(attributes_) != nullptr);
  standing_.store(granted ? Standing::Checked : Standing::Refused, std::memory_order_release);
}

const ZEMassoc& ZEMoidStorage::noRights() {
  static const orbel::Immortal<ZEMassoc> empty;
  return empty.value;
}

ZEMreferenceCount* ZEMoidStorage::deepCopy() const {
  std::cerr << "OIDstorage::deepCopy called!\n";
  return const_cast<ZEMoidStorage*>(this);
}

ZEMoidTarget* ZEMoidStorage::addTargetReference(std::optional<ZEMoidForwarding>* forwarding) const {
  if (target_.load(std::memory_order_acquire) != 0) {
    ZEMoidTarget* object = nullptr;
    {
      const HeldLink link(target_);
      object = link.object();
      if (object != nullptr && !object->tryAddReference()) return nullptr;
    }
    if (object != nullptr) {
      if (forwarding != nullptr) *forwarding = object->forwarding();
      return object;
    }
  }
  if (forwarding == nullptr) return nullptr;
  // The forwarding of an external record is in its representation, which region 2 guards; and the
  // record may name an object again by now.
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  auto* const object = targetObject<ZEMoidTarget>();
  if (object != nullptr && !object->tryAddReference()) return nullptr;
  *forwarding = representation_->getForwarding();
  return object;
}

void ZEMoidStorage::setForwarding(const ZEMoid& gateway, const ZEMstring& method) {
  std::optional<ZEMoid> droppedAfterUnlocking;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  droppedAfterUnlocking = representation_->setForwarding(gateway, method);
}

std::optional<ZEMoidForwarding> ZEMoidStorage::getForwarding() const {
  std::optional<ZEMoidForwarding> forwarding;
  retainTarget<ZEMoidTarget>(forwarding);
  return forwarding;
}

bool ZEMoidStorage::operator==(const ZEMoidStorage& other) const {
  if (this == &other) return true;
  const auto* const object = targetObject<ZEMoidTarget>();
  if (object != other.targetObject<ZEMoidTarget>()) return false;
  return object != nullptr ? attributes()->equals(*other.attributes()) : words_ == other.words_;
}

Representation ZEMoidStorage::exchangeRepresentation(Representation replacement) {
  replacement->storage = this;
  // The object that the record names now has not yet seen its list go out.
  if (replacement->targetObject() != nullptr) {
    givenOut_.store(false, std::memory_order_release);
    storedOut_.store(false, std::memory_order_release);
  }
  // Waits for a reader of the link, which may be about to count a reference on the object.
  HeldLink link(target_);
  link.replace(replacement->targetObject());
  return std::exchange(representation_, std::move(replacement));
}

std::optional<ZEMoid> ZEMdecodeOID(uint32_t version, const ZEMstring& source, uint64_t& position) {
  ZEMoidWords words;
  std::optional<ZEMassoc> attributes;
  // Only the process's own stored data may mark a list as a peer's; peers write lists alone.
  bool peers = false;
  if (decodeOIDForm(version, source, position, words, attributes, readingStoredData ? &peers : nullptr) !=
      0) {
    std::cerr << "ZEMoid: ZEMdecodeOID internal failed\n";
    return std::nullopt;
  }
  const bool own = readingStoredData && readingProvenData && !peers;
  return findOrMake(words, *attributes, own ? Origin::Store : Origin::Peer);
}

void issueListsGivenOutWhileAway(const ZEMoidWords& words, ZEMoidTarget* object) {
  std::vector<ZEMassoc> droppedAfterUnlocking;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  const auto found = listsGivenOutWhileAway().find(words);
  if (found == listsGivenOutWhileAway().end()) return;
  droppedAfterUnlocking = std::move(found->second);
  listsGivenOutWhileAway().erase(found);
  for (const ZEMassoc& acl : droppedAfterUnlocking) {
    if (object->heldACL(acl) != nullptr) object->noteIssuedACL(acl);
  }
}

uint32_t convertExternalReferences(const ZEMoidWords& words, ZEMoidTarget* object) {
  std::vector<Representation> droppedAfterUnlocking;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  if (object->oidsDetached()) return 0;
  for (ZEMoidStorage* record = orbel::newestOIDStorage(words); record != nullptr; record = record->next) {
    if (record->isInternal() || record->referenceCount() == 0) continue;
    record->settleStanding(*object);
    droppedAfterUnlocking.push_back(convertExternalToInternal(record, object));
  }
  return static_cast<uint32_t>(droppedAfterUnlocking.size());
}

orbel::ReadingStoredData::ReadingStoredData(StoredDataProof proof)
    : ThreadFlagScope(readingStoredData),
      outerProven_(std::exchange(readingProvenData, proof == StoredDataProof::Proven)) {}

orbel::ReadingStoredData::~ReadingStoredData() { readingProvenData = outerProven_; }

orbel::WritingStoredData::WritingStoredData() : ThreadFlagScope(writingStoredData) {}
