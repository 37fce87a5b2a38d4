// OIDs in the process's own stored data: what writing them there issues, and what reading them back grants.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/values/oid_registry.h"
#include "types/values/sample_object.h"

namespace {

using orbel::test::aclFor;
using orbel::test::SampleObject;

constexpr ZEMoidWords kWords = SampleObject::kWords;

/// The version word, the tag and the six words, which come before an OID's list.
constexpr size_t kWordsEnd = 4 + 1 + 6 * 4;

ZEMstring bytesOf(const ZEMoid& oid) {
  ZEMregisterEncodings();
  return orbel::encodeToString(ZEMtype(oid), kPlainEncoding).value();
}

ZEMstring stored(const ZEMoid& oid) {
  const orbel::WritingStoredData writing;
  return bytesOf(oid);
}

std::optional<ZEMoid> decoded(const ZEMstring& bytes) {
  const std::unique_ptr<ZEMtype> value = orbel::decodeFromString(bytes);
  if (value == nullptr || !value->isOID()) return std::nullopt;
  return value->asOID();
}

std::optional<ZEMoid> readBack(const ZEMstring& bytes) {
  const orbel::ReadingStoredData reading(orbel::StoredDataProof::Proven);
  return decoded(bytes);
}

bool grants(const std::optional<ZEMoid>& oid, std::string_view user) {
  return oid && (*oid)->attributes()->equals(*aclFor(user));
}

TEST(StoredOid, WritingOneIssuesNothingAndHoldsItsList) {
  const auto object = SampleObject::make();
  // An OID that comes in finds the object here through the records that name it.
  const ZEMoid creators(object.storage(), aclFor("bob"));
  std::optional<ZEMoid> kept = ZEMoid(object.storage(), aclFor("ann"));
  const ZEMstring bytes = stored(*kept);
  EXPECT_EQ(bytes, bytesOf(ZEMoid(kWords, aclFor("ann"))));
  EXPECT_TRUE(object->issuedACLs().empty());
  EXPECT_TRUE(decoded(bytes).value()->attributes().empty());
  kept.reset();
  // Only a copy that the process stored itself takes the rights of the list that went into it, also once
  // nothing here holds that list any more.
  const std::vector<ZEMassoc> held = object->heldACLs();
  EXPECT_TRUE(std::ranges::any_of(held, [](const ZEMassoc& acl) { return acl->equals(*aclFor("ann")); }));
  EXPECT_TRUE(grants(readBack(bytes), "ann"));
  EXPECT_TRUE(decoded(bytes).value()->attributes().empty());
  bytesOf(ZEMoid(object.storage(), aclFor("ann")));
  EXPECT_TRUE(grants(decoded(bytes), "ann"));
}

TEST(StoredOid, APeersListStaysAPeersThroughStoredData) {
  const ZEMstring own = bytesOf(ZEMoid(kWords, aclFor("ann")));
  const ZEMoid arrived = decoded(own).value();
  EXPECT_EQ(arrived->standing(), ZEMoidStorage::Standing::Unchecked);
  const ZEMstring peers = stored(arrived);
  const std::string plain(own.view());
  EXPECT_EQ(peers.view(),
            plain.substr(0, kWordsEnd) + std::string("\7\0\0\0\1\0\0\0\0", 9) + plain.substr(kWordsEnd));
  // Peers write lists alone.
  EXPECT_FALSE(decoded(peers));

  const ZEMoid peersBack = readBack(peers).value();
  const ZEMoid ownBack = readBack(own).value();
  EXPECT_TRUE(peersBack.sharesStorageWith(arrived));
  EXPECT_EQ(ownBack->standing(), ZEMoidStorage::Standing::Stored);
  EXPECT_EQ(stored(peersBack), peers);
  EXPECT_EQ(stored(ownBack), own);

  // Once the object is back, a list that it only held grants its rights to its own stored copy alone.
  const auto object = SampleObject::make();
  object->holdACL(aclFor("ann"));
  EXPECT_EQ(convertExternalReferences(kWords, object.storage()), 2U);
  EXPECT_TRUE(peersBack->attributes().empty());
  EXPECT_TRUE(grants(ownBack, "ann"));
  EXPECT_TRUE(readBack(peers).value()->attributes().empty());
  EXPECT_TRUE(grants(readBack(own), "ann"));
}

TEST(StoredOid, AListGivenOutWhileItsObjectIsAwayIsIssuedOnlyIfTheObjectHeldIt) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    ZEMstring given;
    {
      // The object's data is taken before the OID is made, so the data holds no list of it.
      const auto object = SampleObject::make();
      const ZEMoid lent(object.storage(), aclFor("carl"));
      object->detachOIDs();
      given = bytesOf(lent);
    }
    const auto back = SampleObject::make();
    const ZEMoid made(back.storage(), aclFor("bob"));
    if (held) back->holdACL(aclFor("carl"));
    issueListsGivenOutWhileAway(kWords, back.storage());
    EXPECT_EQ(grants(decoded(given), "carl"), held);
  }
}

TEST(StoredOid, AnObjectsNewLifeStartsUnstored) {
  std::optional<ZEMoid> kept;
  {
    const auto object = SampleObject::make();
    kept = ZEMoid(object.storage(), aclFor("ann"));
    stored(*kept);
  }
  // The record names an object again, which has held nothing yet; writing the OID again holds its list.
  const auto back = SampleObject::make();
  EXPECT_EQ(convertExternalReferences(kWords, back.storage()), 1U);
  const ZEMstring bytes = stored(*kept);
  // Once nothing here holds the list, the object still holds it for its stored copy.
  kept.reset();
  EXPECT_EQ(back->heldACLs().size(), 1U);
  EXPECT_TRUE(grants(readBack(bytes), "ann"));
}

}  // namespace
