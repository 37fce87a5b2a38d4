#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "types/values/ZEMgateway.h"
#include "types/values/ZEMoid.h"

class ZEMoidStorageInternal;

/// What an OID needs of the object that it names. ZEMobject derives from it, so that the value
/// library links without the object model. The virtual operations are only called while a reference
/// on the object is held; they must not take lock region 2.
class ZEMoidTarget : public ZEMreferenceCount {
 public:
  ~ZEMoidTarget() override;

  /// The words must not change once an OID names the object.
  virtual void fillExternalForm(ZEMoidWords& words) const = 0;
  virtual const ZEMstring& className() const = 0;
  virtual const ZEMgateway& classGateway() const = 0;

  /// Turns every OID of this object external, also those made later. The destructor does it too.
  void detachOIDs();

  /// The list of representations that name this object. The caller holds region 2.
  void addOidStorage(ZEMoidStorageInternal* representation);
  void removeOidStorage(ZEMoidStorageInternal* representation);
  bool oidsDetached() const { return oidsDetached_; }

  /// Access lists travel inside OIDs, where any peer can write one. So the object keeps, once each,
  /// the lists that this process issued for it: those of its OIDs written out as bytes for a peer, and
  /// those that code made OIDs with in order to hand them out. An OID that comes back takes the rights of
  /// the one that its list equals, and none when no list does. A record may die long before the
  /// bytes that it gave come back, and the lists go with the object's encoded data, since stored
  /// OIDs outlive the process. The caller holds region 2.
  void noteIssuedACL(const ZEMassoc& acl);
  /// The list that this process issued equal to `claimed`, or null. The caller holds region 2.
  const ZEMassoc* issuedACL(const ZEMassoc& claimed) const;

  /// noteIssuedACL for a caller that does not hold region 2.
  void issueACL(const ZEMassoc& acl);
  /// The issued lists, in the order they were issued. Takes region 2.
  std::vector<ZEMassoc> issuedACLs() const;

  /// The lists of the OIDs of the object that the process holds, or wrote into its stored data, and
  /// never issued. Their holders may be stored after the object and read back by a new run of the
  /// process, so the object's encoded data carries them too; but a peer never saw them, so only an OID
  /// that the process itself wrote into its stored data and reads back takes their rights
  /// (orbel::ReadingStoredData), never one that a peer sent.
  /// Those restored with the object, or held now, once each and without the issued ones. Takes region 2.
  std::vector<ZEMassoc> heldACLs() const;
  /// Restores a held list, or holds one that went into stored data. The caller holds region 2.
  void noteHeldACL(const ZEMassoc& acl);
  /// noteHeldACL for a caller that does not hold region 2.
  void holdACL(const ZEMassoc& acl);
  /// The held list equal to `claimed`, or null. The caller holds region 2.
  const ZEMassoc* heldACL(const ZEMassoc& claimed) const;

  /// Where messages for the object go instead: its own gateway, or else that of its class, as calls of
  /// "reflectedMessage". The caller holds a reference on the object. Region 2 is taken only when a
  /// gateway is set, since the check of either takes no lock.
  std::optional<ZEMoidForwarding> forwarding() const;
  /// The same for a caller that holds region 2.
  std::optional<ZEMoidForwarding> forwardingLocked() const;

  /// The object's own gateway, which goes before that of its class.
  ZEMgateway metaObject;

 private:
  /// Changed under region 2. Atomic so that the destructor can see without it that the list is empty.
  std::atomic<ZEMoidStorageInternal*> representations_ = nullptr;
  bool oidsDetached_ = false;
  std::vector<ZEMassoc> issuedACLs_;
  std::vector<ZEMassoc> heldACLs_;
};
