#pragma once

// An OID names an object anywhere in the system. Every OID value holds a shared record, which is
// internal while its object lives in this process and external otherwise.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMtype.h"

class ZEMobject;
class ZEMoidStorage;
class ZEMoidStorageBase;
class ZEMoidTarget;

/// The six-word form: entity number, class version, class key, and the three origin words of the
/// process that made the object.
using ZEMoidWords = std::array<uint32_t, 6>;

class ZEMoid : public ZEMreferenceToData<ZEMoidStorage> {
 public:
  using ZEMreferenceToData::ZEMreferenceToData;

  /// A new record that names `object` under the access-control list `attributes`. The caller keeps
  /// the object alive during the call. The record is external when the object's OIDs are detached.
  ZEMoid(ZEMoidTarget* object, const ZEMassoc& attributes);

  /// A new external record.
  ZEMoid(const ZEMoidWords& words, const ZEMassoc& attributes);

  /// ZEMdecodeOID for a program without objects, which reports each step on standard error.
  static std::optional<ZEMoid> decodeOID(uint32_t version, const ZEMstring& source, uint64_t& position);
};

/// Messages for an OID go to `gateway` instead, as calls of `method`.
struct ZEMoidForwarding {
  ZEMoid gateway;
  ZEMstring method;
};

/// The record behind OID values. Its words and attributes never change, so printing, encoding and
/// comparing take no lock. Any thread may use a record; what may change is guarded by lock region 2,
/// which the operations take themselves unless they say otherwise, and the link to the object also by
/// a bit of its own, so that retainTarget() takes no lock on the way to a local object.
class ZEMoidStorage final : public ZEMreferenceCount {
 public:
  enum class ReferenceType : uint32_t { Internal = 1, External = 5 };

  /// Whether the access-control list is known to be one that this process made or issued for the
  /// object. A list that a peer sent while its object was elsewhere is Unchecked, and stays so through
  /// the process's own stored data; one that the process wrote there itself reads back as Stored
  /// (orbel::ReadingStoredData, when proven). Either waits until an object with those words is imported: then
  /// it stays if the object issued an equal one (ZEMoidTarget::issuedACL), or for a Stored one held it
  /// (ZEMoidTarget::heldACL), and is Refused otherwise, which it stays.
  enum class Standing : uint8_t { Checked, Unchecked, Stored, Refused };

  /// How writeOut() wants the list written: as it is, or marked as a peer's that is not yet settled.
  enum class Written : uint8_t { AsItIs, AsPeers };

  /// Enters the registry. The caller holds region 2.
  ZEMoidStorage(std::unique_ptr<ZEMoidStorageBase> representation, Standing standing);
  ~ZEMoidStorage() override;

  /// OIDs are never changed in place: reports the call and returns the record itself.
  ZEMreferenceCount* deepCopy() const override;

  const ZEMoidWords& words() const { return words_; }
  void externalForm(ZEMoidWords& words) const { words = words_; }

  /// The access-control list under which the holder may invoke the object. A Refused record has an
  /// empty one, which grants nothing, wherever it is used, printed or written.
  const ZEMassoc& attributes() const {
    return standing_.load(std::memory_order_acquire) == Standing::Refused ? noRights() : attributes_;
  }
  Standing standing() const { return standing_.load(std::memory_order_acquire); }

  /// Settles an Unchecked or Stored record against the lists of `object`, which now has its words.
  /// The caller holds region 2.
  void settleStanding(const ZEMoidTarget& object);

  bool isInternal() const { return targetObject<ZEMoidTarget>() != nullptr; }

  /// The record is about to leave the process as bytes, which whoever reads them may send back: an
  /// internal one tells its object that its list went out (ZEMoidTarget::issuedACL), and an external one
  /// that the process trusts keeps it for the object's import (issueListsGivenOutWhileAway). The first
  /// call in each life of the object takes region 2, so the caller must not hold it.
  void noteGivenOut() const;

  /// The record is about to be written out, to a peer or, within orbel::WritingStoredData, into the
  /// process's own stored data. Stored data reaches no peer, so there an internal record's list is only
  /// held for its object (ZEMoidTarget::heldACL), and an Unchecked record's is to be written as a
  /// peer's, so that reading it back gives it no more than the peer's list had. Locks as noteGivenOut.
  Written writeOut() const;
  ReferenceType referenceType() const {
    return isInternal() ? ReferenceType::Internal : ReferenceType::External;
  }

  /// The local object, or null. An OID holds no reference on its object, so only code that keeps
  /// the object alive in some other way may follow this pointer; other code uses retainTarget().
  template <class Object = ZEMobject>
  Object* targetObject() const {
    return static_cast<Object*>(
        reinterpret_cast<ZEMoidTarget*>(target_.load(std::memory_order_acquire) & ~kLinkHeld));
  }

  /// A reference on the local object; none when the OID is external or the object is dying.
  template <class Object = ZEMobject>
  std::optional<ZEMreferenceToData<Object>> retainTarget() const {
    return adopt<Object>(addTargetReference(nullptr));
  }

  /// The same, together with what getForwarding() gives at that moment.
  template <class Object = ZEMobject>
  std::optional<ZEMreferenceToData<Object>> retainTarget(std::optional<ZEMoidForwarding>& forwarding) const {
    forwarding.reset();
    return adopt<Object>(addTargetReference(&forwarding));
  }

  /// An external record keeps both. An internal one sets its object's gateway and ignores `method`.
  void setForwarding(const ZEMoid& gateway, const ZEMstring& method);

  /// An internal record answers with the gateway of its object, or else of its class, and the method
  /// "reflectedMessage".
  std::optional<ZEMoidForwarding> getForwarding() const;

  /// Internal records are equal when object and attributes are; external ones when their words are.
  bool operator==(const ZEMoidStorage& other) const;

  /// The caller holds region 2 for as long as it uses the representation.
  ZEMoidStorageBase& representation() const { return *representation_; }

  /// Changes the record's kind and returns the old representation. The caller holds region 2.
  [[nodiscard]] std::unique_ptr<ZEMoidStorageBase> exchangeRepresentation(
      std::unique_ptr<ZEMoidStorageBase> replacement);

  /// The next older and next newer registered record with the same words; guarded by region 2.
  ZEMoidStorage* next = nullptr;
  ZEMoidStorage* prev = nullptr;

 private:
  class HeldLink;

  template <class Object>
  static std::optional<ZEMreferenceToData<Object>> adopt(ZEMoidTarget* object) {
    if (object == nullptr) return std::nullopt;
    return ZEMreferenceToData<Object>(static_cast<Object*>(object));
  }

  /// Takes no lock while the record names an object, or with no forwarding asked for, and region 2 for
  /// the forwarding of an external record.
  ZEMoidTarget* addTargetReference(std::optional<ZEMoidForwarding>* forwarding) const;

  static const ZEMassoc& noRights();

  const ZEMoidWords words_;
  const ZEMassoc attributes_;
  /// The link to the object, or 0. Bit 0 is set while a thread follows the link or changes it, which
  /// excludes the other: so the object is not freed under a reader, as it changes the link of each of its
  /// records before it frees anything (ZEMoidTarget::detachOIDs), and a reader that finds a link sees an
  /// object whose count tells whether it is dying.
  mutable std::atomic<uintptr_t> target_{0};
  static constexpr uintptr_t kLinkHeld = 1;
  std::atomic<Standing> standing_;
  /// Set once the list went out to a peer, and once it went into stored data, in the object's current
  /// life; cleared when the record names an object again.
  mutable std::atomic<bool> givenOut_{false};
  mutable std::atomic<bool> storedOut_{false};
  std::unique_ptr<ZEMoidStorageBase> representation_;
};

/// Reads an OID form and gives the record that the process has for these words and attributes, or
/// else a new one. An OID of a living object of this process takes its rights from the lists that the
/// process issued for the object (ZEMoidTarget::issuedACL), or, read from stored data and not marked
/// there as a peer's, held for it, never from the bytes; one of an object elsewhere is Unchecked or
/// Stored, and shares no record of another standing. A failure is reported on standard error; see
/// decodeOIDForm for the position.
std::optional<ZEMoid> ZEMdecodeOID(uint32_t version, const ZEMstring& source, uint64_t& position);

/// An OID that the process made, or read back from its own stored data, and writes out for a peer while
/// no object has its words issues its list to the object that is imported with them later: this makes
/// it an issued list of `object`, which now has the words, if the object held it. Call it before an OID
/// of the object can be read again. Takes region 2.
void issueListsGivenOutWhileAway(const ZEMoidWords& words, ZEMoidTarget* object);

/// Makes every external record of these words name `object`, and returns how many there were. Each
/// Unchecked or Stored one is settled against the lists of the object, which must be restored before.
uint32_t convertExternalReferences(const ZEMoidWords& words, ZEMoidTarget* object);

namespace orbel {

/// Sets a flag of the kernel thread for its lifetime.
class ThreadFlagScope {
 public:
  ThreadFlagScope(const ThreadFlagScope&) = delete;
  ThreadFlagScope& operator=(const ThreadFlagScope&) = delete;

 protected:
  explicit ThreadFlagScope(bool& flag) : flag_(flag), outer_(std::exchange(flag, true)) {}
  ~ThreadFlagScope() { flag_ = outer_; }

 private:
  bool& flag_;
  bool outer_;
};

/// Whether stored data bear the process's proof that it wrote them itself.
enum class StoredDataProof : uint8_t { Proven, Unproven };

/// While one lives on a kernel thread, the OIDs that it decodes come from stored data, as an import reads
/// an object's encoded data. Proven data are the process's own, whose OIDs may take the rights of held
/// lists; in unproven data, which anyone who reaches the store may have written, every OID counts as a
/// peer's, and only the marking of a list as a peer's is read as in the process's own data.
class ReadingStoredData : ThreadFlagScope {
 public:
  explicit ReadingStoredData(StoredDataProof proof);
  ~ReadingStoredData();

 private:
  bool outerProven_;
};

/// While one lives on a kernel thread, the OIDs that it encodes go into the process's own stored data,
/// as encodeObject writes an object's data, and to no peer.
class WritingStoredData : ThreadFlagScope {
 public:
  WritingStoredData();
};

}  // namespace orbel
