#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/encoding/encodeVer1.h"
#include "types/system/lock_regions.h"
#include "types/values/external_oids.h"
#include "types/values/oid_registry.h"
#include "types/values/oid_representations.h"
#include "types/values/printing.h"
#include "types/values/sample_object.h"

namespace {

using orbel::test::aclFor;
using orbel::test::SampleObject;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr ZEMoidWords kWords = SampleObject::kWords;

ZEMstring bytesFor(std::string_view user) {
  ZEMregisterEncodings();
  return encodeOIDForm(kWords, aclFor(user), kPlainEncoding).value();
}

/// The sample object's OID as it arrives from a peer.
ZEMoid arriving(std::string_view user) {
  uint64_t position = 0;
  return ZEMdecodeValue(bytesFor(user), position, kPlainEncoding)->asOID();
}

ZEMoid remote(uint32_t number) { return ZEMoid({number, 0, 0, 0, 0, 0}, ZEMassoc()); }

uint32_t liveRecords() { return totalOIDsCreated().get() - totalOIDsDeleted().get(); }

TEST(Oid, DecodingKeepsOneRecordForEachAcl) {
  const uint32_t before = liveRecords();
  {
    const ZEMoid ann = arriving("ann");
    std::optional bob = arriving("bob");
    const ZEMoid eve = arriving("eve");
    EXPECT_TRUE(arriving("bob").sharesStorageWith(*bob));
    EXPECT_EQ(liveRecords(), before + 3);
    bob.reset();
    EXPECT_TRUE(arriving("ann").sharesStorageWith(ann));
    EXPECT_TRUE(arriving("eve").sharesStorageWith(eve));
    EXPECT_TRUE(*ann == *eve);
    EXPECT_FALSE(*ann == *remote(1));
  }
  EXPECT_EQ(liveRecords(), before);
}

/// An OID as this process writes it for a peer.
ZEMstring givenOut(const ZEMoid& oid) {
  ZEMregisterEncodings();
  return orbel::encodeToString(ZEMtype(oid), kPlainEncoding).value();
}

TEST(Oid, ALocalObjectArrivesWithOnlyTheRightsThatItsOidsWentOutWith) {
  const auto object = SampleObject::make();
  const ZEMoid older(object.storage(), aclFor("ann"));
  const ZEMoid newer(object.storage(), aclFor("ann"));
  // Made here but never written out, an ACL that comes back was written by someone else.
  const ZEMoid forged = arriving("ann");
  EXPECT_EQ(forged->retainTarget<SampleObject>()->storage(), object.storage());
  EXPECT_TRUE(forged->attributes().empty());
  EXPECT_TRUE(arriving("bob").sharesStorageWith(forged));

  givenOut(newer);
  EXPECT_TRUE(arriving("ann").sharesStorageWith(newer));
  EXPECT_TRUE(arriving("bob")->attributes().empty());
  {
    // The bytes outlive every record of their ACL.
    givenOut(ZEMoid(object.storage(), aclFor("bob")));
  }
  const ZEMoid bob = arriving("bob");
  EXPECT_EQ(bob->retainTarget<SampleObject>()->storage(), object.storage());
  EXPECT_TRUE(bob->attributes()->equals(*aclFor("bob")));
  EXPECT_TRUE(*older == *newer);
  EXPECT_FALSE(*older == *bob);
  EXPECT_FALSE(*older == *ZEMoid(kWords, aclFor("ann")));
}

TEST(Oid, OutlivesItsObjectAndFollowsItsImport) {
  std::optional object = SampleObject::make();
  givenOut(ZEMoid(object->storage(), aclFor("bob")));
  givenOut(ZEMoid(object->storage(), aclFor("eve")));
  const ZEMoid oids[] = {{object->storage(), aclFor("ann")}, arriving("bob"), arriving("eve")};
  const auto expectAllToName = [&](const SampleObject* target) {
    for (const ZEMoid& oid : oids) {
      EXPECT_EQ(oid->targetObject<SampleObject>(), target);
      EXPECT_EQ((std::ostringstream() << oid).str(), "[7:1:4242:(1000|77|4294967295)]");
    }
  };
  expectAllToName(object->storage());
  object.reset();
  expectAllToName(nullptr);

  object = SampleObject::make();
  oids[0]->setForwarding(remote(1), ZEMstring("relay"));
  EXPECT_EQ(convertExternalReferences(kWords, object->storage()), 3U);
  EXPECT_EQ(convertExternalReferences(kWords, object->storage()), 0U);
  expectAllToName(object->storage());
  EXPECT_FALSE(oids[0]->getForwarding());

  (*object)->detachOIDs();
  expectAllToName(nullptr);
  EXPECT_FALSE(ZEMoid(object->storage(), ZEMassoc())->isInternal());
}

bool hasACL(const ZEMoid& oid, const ZEMassoc& acl) { return oid->attributes()->equals(*acl); }

TEST(Oid, AListThatArrivesWhileItsObjectIsAwayGrantsOnlyWhatTheObjectIssued) {
  std::optional first = SampleObject::make();
  givenOut(ZEMoid(first->storage(), aclFor("bob")));
  // Made here and kept here: never issued, and still its holder's own.
  const ZEMoid kept(first->storage(), aclFor("ann"));
  const std::vector<ZEMassoc> issued = (*first)->issuedACLs();
  first.reset();

  const ZEMoid arrived[] = {arriving("bob"), arriving("ann"), arriving("eve")};
  EXPECT_FALSE(arrived[1].sharesStorageWith(kept));
  EXPECT_EQ(arrived[2]->standing(), ZEMoidStorage::Standing::Unchecked);
  EXPECT_TRUE(hasACL(arrived[2], aclFor("eve")));

  std::optional object = SampleObject::make();
  for (const ZEMassoc& acl : issued) (*object)->issueACL(acl);
  EXPECT_EQ(convertExternalReferences(kWords, object->storage()), 4U);
  EXPECT_TRUE(hasACL(kept, aclFor("ann")));
  EXPECT_TRUE(hasACL(arrived[0], aclFor("bob")));
  for (const ZEMoid& forged : {arrived[1], arrived[2]}) {
    EXPECT_EQ(forged->targetObject<SampleObject>(), object->storage());
    EXPECT_TRUE(forged->attributes().empty());
    EXPECT_EQ(givenOut(forged), givenOut(ZEMoid(object->storage(), ZEMassoc())));
  }

  // Written out in the object's new life, the kept list is issued by it; a refused one stays refused.
  const auto issues = [&](std::string_view user) {
    const std::vector<ZEMassoc> lists = (*object)->issuedACLs();
    return std::ranges::any_of(lists, [&](const ZEMassoc& acl) { return acl->equals(*aclFor(user)); });
  };
  EXPECT_FALSE(issues("ann"));
  givenOut(kept);
  EXPECT_TRUE(issues("ann"));
  (*object)->issueACL(aclFor("eve"));
  (*object)->detachOIDs();
  object.reset();
  const auto last = SampleObject::make();
  last->issueACL(aclFor("eve"));
  convertExternalReferences(kWords, last.storage());
  EXPECT_TRUE(arrived[2]->attributes().empty());
  EXPECT_TRUE(hasACL(arriving("eve"), aclFor("eve")));
}

TEST(Oid, ALocalOneForwardsToTheGatewayOfItsObjectOrElseItsClass) {
  const auto object = SampleObject::make();
  const ZEMoid oid(object.storage(), ZEMassoc());
  EXPECT_FALSE(oid->getForwarding());
  const ZEMoid ofClass = remote(1);
  object->gatewayOfClass.set(&ofClass);
  oid->setForwarding(remote(2), ZEMstring("ignored"));
  EXPECT_EQ(oid->getForwarding()->gateway->words()[0], 2U);
  EXPECT_EQ(oid->getForwarding()->method.view(), "reflectedMessage");
  object->metaObject.set(nullptr);
  EXPECT_TRUE(oid->getForwarding()->gateway.sharesStorageWith(ofClass));
}

TEST(Oid, ANewAclTakesTheForwardingOfTheOldestRecord) {
  const ZEMoid oldest = arriving("ann");
  const ZEMoid newer = arriving("bob");
  oldest->setForwarding(remote(1), ZEMstring("replaced"));
  oldest->setForwarding(remote(2), ZEMstring("relay"));
  const ZEMoidForwarding copied = arriving("eve")->getForwarding().value();
  EXPECT_EQ(copied.gateway->words()[0], 2U);
  EXPECT_EQ(copied.method.view(), "relay");
  EXPECT_FALSE(newer->getForwarding());
}

TEST(Oid, RefusesAConversionFromTheWrongKind) {
  const auto object = SampleObject::make();
  const ZEMoid oid(object.storage(), ZEMassoc());
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  CaptureStderr();
  EXPECT_FALSE(convertInternalToExternal(oid.storage(), kWords, nullptr));
  EXPECT_FALSE(convertExternalToInternal(oid.storage(), object.storage()));
  EXPECT_EQ(
      GetCapturedStderr(),
      "convertInternalToExternal:  not same oidStorageInternal\nconvertExternalToInternal:  not external\n");
  EXPECT_TRUE(oid->isInternal());
}

TEST(Oid, IsSafeToUseWhileObjectsDieAndAreImported) {
  const uint32_t before = liveRecords();
  std::atomic<int> working = 3;
  const auto work = [&](std::string_view user) {
    for (int i = 0; i < 3000; ++i) {
      const ZEMoid oid = arriving(user);
      oid->setForwarding(remote(1), ZEMstring("relay"));
      std::optional<ZEMoidForwarding> forwarding;
      if (const auto object = oid->retainTarget<SampleObject>(forwarding)) {
        EXPECT_EQ((*object)->className().view(), "Sample");
      }
      EXPECT_TRUE(!forwarding || forwarding->gateway->words()[0] == 1);
      std::ostringstream dump;
      printOIDStorageInternal(*oid, dump, true);
    }
    --working;
  };
  std::vector<std::thread> workers;
  for (const char* user : {"ann", "ann", "bob"}) workers.emplace_back(work, user);
  while (working > 0) {
    std::optional object = SampleObject::make();
    const ZEMoid own(object->storage(), aclFor("owner"));
    givenOut(ZEMoid(object->storage(), aclFor("bob")));
    convertExternalReferences(kWords, object->storage());
    std::this_thread::yield();
    object.reset();
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(liveRecords(), before);
}

// Readers follow a record's link to its object without region 2, so each round has them take references
// while the object is detached, its records turned external and back, its gateway changed, and its last
// reference dropped, here or by a reader.
TEST(Oid, GivesAReferenceOnlyOnAnObjectThatLivesWhileItsRecordsChange) {
  const uint32_t before = liveRecords();
  const std::vector<ZEMoid> records = {arriving("ann"), arriving("bob")};
  const ZEMoid gateway = remote(1);
  std::atomic<bool> done = false;
  std::atomic<uint32_t> retained = 0;
  const auto read = [&] {
    while (!done.load()) {
      for (const ZEMoid& record : records) {
        std::optional<ZEMoidForwarding> forwarding;
        if (const auto object = record->retainTarget<SampleObject>(forwarding)) {
          EXPECT_GT((*object)->referenceCount(), 0);
          EXPECT_EQ((*object)->className().view(), "Sample");
          retained.fetch_add(1);
        }
        EXPECT_TRUE(!forwarding || forwarding->gateway.sharesStorageWith(gateway));
      }
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(read);
  for (int round = 0; round < 400; ++round) {
    const auto object = SampleObject::make();
    if (round % 2 == 1) object->metaObject.set(&gateway);
    // The records may still name the object of the round before, which a reader keeps, or which is dying.
    for (const uint32_t seen = retained.load(); retained.load() == seen;) {
      convertExternalReferences(kWords, object.storage());
      std::this_thread::yield();
    }
    if (round % 3 == 0) object->detachOIDs();
    object->metaObject.set(nullptr);
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  for (const ZEMoid& record : records) EXPECT_FALSE(record->isInternal());
  EXPECT_EQ(liveRecords(), before + 3);
}

TEST(ExternalOids, DecodingReportsEachStep) {
  ZEMsetOIDDecoder(ZEMoid::decodeOID);
  CaptureStderr();
  const ZEMoid first = arriving("ann");
  EXPECT_TRUE(arriving("ann").sharesStorageWith(first));
  const ZEMoid second = arriving("bob");
  uint64_t position = 0;
  EXPECT_FALSE(ZEMdecodeValue(bytesFor("ann").substring(0, 27), position, kPlainEncoding));
  EXPECT_EQ(GetCapturedStderr(),
            "ZEMoid::decodeOID\nZEMoid::decode create new OID extRef\n"
            "ZEMoid::decodeOID\n"
            "ZEMoid::decodeOID\nZEMoid::decode create new OID extRef\n"
            "ZEMoid::decodeOID\nZEMdecodeOID failed\n");
  EXPECT_EQ(orbel::external_oids::findOIDStorage(kWords, nullptr, nullptr), second.storage());
  ZEMsetOIDDecoder(ZEMdecodeOID);
}

}  // namespace
