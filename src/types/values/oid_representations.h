#pragma once

// The part of an OID record that is replaced when its object dies or is imported. Everything here
// runs under lock region 2; code outside the OID units goes through ZEMoidStorage.

#include <optional>

#include "types/values/ZEMgateway.h"
#include "types/values/ZEMoid.h"

struct ZEMencodeList;

class ZEMoidStorageBase {
 public:
  explicit ZEMoidStorageBase(const ZEMassoc& acl) : attributes(acl) {}
  ZEMoidStorageBase(const ZEMoidStorageBase&) = delete;
  ZEMoidStorageBase& operator=(const ZEMoidStorageBase&) = delete;
  virtual ~ZEMoidStorageBase() = default;

  /// The OID's byte form in the version of `list`.
  std::optional<ZEMstring> encodeOID(const ZEMencodeList& list) const;

  /// Returns the previous gateway, for the caller to drop after unlocking.
  [[nodiscard]] virtual std::optional<ZEMoid> setForwarding(const ZEMoid& gateway,
                                                            const ZEMstring& method) = 0;
  virtual std::optional<ZEMoidForwarding> getForwarding() const = 0;
  virtual ZEMoidWords externalForm() const = 0;
  virtual ZEMoidTarget* targetObject() const = 0;

  const ZEMassoc attributes;

  /// The record that owns this representation.
  ZEMoidStorage* storage = nullptr;
};

class ZEMoidStorageInternal final : public ZEMoidStorageBase {
 public:
  /// Joins the list of `object`, whose six words are `words`.
  ZEMoidStorageInternal(ZEMoidTarget* object, const ZEMoidWords& words, const ZEMassoc& acl);

  std::optional<ZEMoid> setForwarding(const ZEMoid& gateway, const ZEMstring& method) override;

  /// The caller holds a reference on the object.
  std::optional<ZEMoidForwarding> getForwarding() const override;
  ZEMoidWords externalForm() const override { return words_; }
  ZEMoidTarget* targetObject() const override { return objRec_; }

  /// Leaves the object's list, if still in it. A representation does so before it is deleted.
  void unlinkFromObject();

  /// Leaves the object and turns the record external; the caller is left owning this representation.
  [[nodiscard]] std::unique_ptr<ZEMoidStorageBase> detachFromObject(const ZEMoidWords& words);

  /// Links of the object's list.
  ZEMoidStorageInternal* nextInObject = nullptr;
  ZEMoidStorageInternal* prevInObject = nullptr;

 private:
  ZEMoidTarget* objRec_;
  const ZEMoidWords words_;
};

class ZEMoidStorageExternal final : public ZEMoidStorageBase {
 public:
  ZEMoidStorageExternal(const ZEMoidWords& words, const ZEMassoc& acl);

  /// The words and the forwarding of `other`, under other attributes.
  ZEMoidStorageExternal(const ZEMoidStorageExternal& other, const ZEMassoc& acl);

  std::optional<ZEMoid> setForwarding(const ZEMoid& gateway, const ZEMstring& method) override;
  std::optional<ZEMoidForwarding> getForwarding() const override { return forwarding_; }
  ZEMoidWords externalForm() const override { return words_; }
  ZEMoidTarget* targetObject() const override { return nullptr; }

 private:
  const ZEMoidWords words_;
  std::optional<ZEMoidForwarding> forwarding_;
};
