#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "types/values/ZEMoidTarget.h"
#include "types/values/ZEMprocessIdentity.h"
#include "zem/objects/Ref.h"

class ZEMclass;
class ZEMthread;
struct ZEMinvocation;

/// Anything that an OID can name and a send can reach: an instance of a class, or a thread. It lives
/// while it is referenced. OIDs hold no reference, and turn external when their object goes.
class ZEMobject : public ZEMoidTarget {
 public:
  ~ZEMobject() override;

  virtual bool isThread() const { return false; }

  /// Invokes a method; the caller holds a reference on the object. Gives the thread that runs the method
  /// or waits for its turn, and none when the call has failed or is already over. `status`, which may be
  /// null, receives 0, ZEM_NO_SUCH_METHOD, ZEM_NOT_AUTHORIZED or, once deleted, ZEM_UNDELIVERABLE.
  virtual orbel::Ref<ZEMthread> performCall(int32_t* status, const ZEMinvocation& call) = 0;

  /// The same for a caller that has no use for the thread.
  virtual void postCall(int32_t* status, const ZEMinvocation& call);

  void fillExternalForm(ZEMoidWords& words) const final;
  const ZEMstring& className() const final;
  const ZEMgateway& classGateway() const final;

  /// An OID of this object with an empty ACL, made on first use.
  const ZEMoid& objectOID();
  /// Whether objectOID has made that OID.
  bool hasObjectOID() const { return objectOID_.load(std::memory_order_acquire) != nullptr; }

  /// Takes the number and the origin of an imported OID. No OID may name the object yet.
  void adoptIdentity(const ZEMoidWords& words);

  ZEMclass* const objectClass;
  uint32_t instanceNumber;  ///< within the class, from 1

  std::atomic<uint32_t> totalInvocations{0};
  std::atomic<uint32_t> totalSlices{0};  ///< only threads are charged slices and ticks
  std::atomic<uint64_t> totalTicks{0};

 protected:
  explicit ZEMobject(ZEMclass* record);
  /// With a number that the class gave out earlier.
  ZEMobject(ZEMclass* record, uint32_t number) : objectClass(record), instanceNumber(number) {}

 private:
  std::atomic<const ZEMoid*> objectOID_{nullptr};
  std::unique_ptr<const ZEMoriginWords> entityID_;  ///< null for an object born in this process
};

/// In the shape of a built-in, but not registered: has sends to `target` forwarded to `gateway` as calls
/// of `method`. Gives 0, or -1 for arguments of other kinds.
int setOidForwarding(ZEMthread* thread, ZEMtype& result, const ZEMtype& gateway, const ZEMtype& method,
                     const ZEMtype& target);
