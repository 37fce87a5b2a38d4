#include "zem/objects/object_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/environment.h"
#include "support/stderr_of.h"
#include "support/value_testing.h"
#include "types/encoding/ZEMencode.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "zem/objects/acl.h"
#include "zem/objects/admission.h"
#include "zem/objects/store_proof.h"
#include "zem/objects/users.h"

namespace orbel::test {
namespace {

using namespace std::string_view_literals;

class Export : public testing::Test {
 protected:
  void SetUp() override {
    NativeClass("Base").method("create",
                               inSteps({[](ZEMthread* thread) { variable(thread, 0) = "of the base"; }}));
    const auto fill = [](ZEMthread* thread) {
      variable(thread, 0) = int64_t{1} << 40;
      variable(thread, 1) = ZEMarray::of({2.5, "text"});
    };
    object = environment.create(NativeClass("Stored", {"Base"}).method("create", inSteps({fill})));
    environment.run();
    allowConcurrentMethod(instanceOf(object), "peek", 1, true);
    allowConcurrentMethod(instanceOf(object), "once", 2, false);
    state = stateOf(object);
    encoded = environment.ask(object, "encodeObject").asString();
  }

  std::string stateOf(const ZEMtype& oid) {
    return describe(environment.ask(oid, "extractInstanceVariables")) +
           describe(environment.ask(oid, "listAllowedMethods"));
  }

  static ZEMtype import(const ZEMtype& data, int32_t newIdentity) {
    ZEMtype result;
    importObjectBuiltin(nullptr, result, data, newIdentity);
    return result;
  }

  /// The stored data changed as the store could change it.
  ZEMstring altered(const std::function<void(ZEMtype&)>& change, uint32_t version = kPlainEncoding) const {
    const std::unique_ptr<ZEMtype> parts = [&] {
      const ReadingStoredData reading(StoredDataProof::Proven);
      return decodeFromString(encoded);
    }();
    change(*parts);
    const WritingStoredData writing;
    return *encodeToString(*parts, version);
  }

  Environment environment;
  ZEMtype object;
  std::string state;
  ZEMstring encoded;
};

TEST_F(Export, ADeletedObjectComesBackUnderItsOldOIDs) {
  EXPECT_EQ(encoded.view().substr(0, 14), "\0\0\0\1\7\0\0\0\4\0\0\0\0\5"sv);
  EXPECT_THAT(state, testing::HasSubstr("int64 1099511627776"));
  EXPECT_SAME(import(encoded, 0), 208);

  environment.ask(object, "delete");
  ASSERT_FALSE(object.asOID()->isInternal());
  const ZEMtype imported = import(encoded, 0);
  ASSERT_TRUE(imported.isOID());
  EXPECT_EQ(imported.asOID()->words(), object.asOID()->words());
  EXPECT_EQ(instanceOf(object), instanceOf(imported));
  EXPECT_EQ(stateOf(object), state);
  EXPECT_SAME(import(encoded, 0), 208);
}

TEST_F(Export, ANewIdentityDiffersInItsNumberOnly) {
  const ZEMtype copy = import(encoded, 1);
  ASSERT_TRUE(copy.isOID());
  ZEMoidWords words = object.asOID()->words();
  ++words[0];
  EXPECT_EQ(copy.asOID()->words(), words);
  EXPECT_SAME(copy.asOID()->attributes(), object.asOID()->attributes());
  EXPECT_EQ(stateOf(copy), state);
  // A compressed copy is not the environment's own writing: it imports, with the rights that were issued.
  const ZEMtype compressed = import(altered([](ZEMtype&) {}, kCompressedEncoding), 1);
  ASSERT_TRUE(compressed.isOID());
  EXPECT_EQ(compressed.asOID()->words()[0], words[0] + 1);
  EXPECT_TRUE(compressed.asOID()->attributes().empty());
}

TEST_F(Export, OfRacingImportsOneSucceeds) {
  environment.ask(object, "delete");
  std::atomic<int> imported = 0;
  {
    std::vector<std::jthread> importers;
    for (int i = 0; i < 4; ++i)
      importers.emplace_back([&] { imported += importObject(encoded, false) != nullptr; });
  }
  EXPECT_EQ(imported, 1);
}

TEST_F(Export, MisshapenDataMakesNoObject) {
  const ZEMstring cases[] = {
      "",
      encoded.substring(0, encoded.length() - kStoreProofBytes - 1),
      ZEMstring("\0\0\0\x63"sv).concat(encoded.substring(4)),
      altered([](ZEMtype& parts) { parts = 1; }),
      altered([](ZEMtype& parts) { parts[0] = "no OID"; }),
      altered([](ZEMtype& parts) { parts[1] = "Stored"; }),
      altered([](ZEMtype& parts) { parts[1][0] = 1; }),
      altered([](ZEMtype& parts) { parts[1][1] = "one"; }),
      altered([](ZEMtype& parts) { parts[2] = ZEMassoc(); }),
      altered([](ZEMtype& parts) { parts[2][3] = ZEMarray(); }),
      altered([](ZEMtype& parts) { parts[3] = ZEMtype(); }),
      altered([](ZEMtype& parts) { parts[3][1] = "no grant"; }),
      altered([](ZEMtype& parts) { parts[3][1][2] = "no level"; }),
      altered([](ZEMtype& parts) { parts[4] = ZEMassoc(); }),
      altered([](ZEMtype& parts) { parts[4][0] = "no list"; }),
      altered([](ZEMtype& parts) { parts[5] = "no lists"; }),
  };
  for (const ZEMstring& data : cases) EXPECT_SAME(import(data, 1), 209) << "case " << &data - cases;
  EXPECT_TRUE(import(5, 1).isNil());
  EXPECT_EQ(counter("totalObjectsCreated"), 1U);
}

/// The OID that `bytes` hold, read as a peer's message is read, or as an import reads stored data.
ZEMoid arriving(const ZEMstring& bytes) { return decodeFromString(bytes)->asOID(); }
ZEMoid readBack(const ZEMstring& bytes) {
  const ReadingStoredData stored(StoredDataProof::Proven);
  return arriving(bytes);
}

TEST_F(Export, TheListsThatAnObjectIssuedOrHeldComeBackWithIt) {
  ZEMtype narrowed;
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(nullptr, narrowed, ZEMset::of({object, "peek"})), 0);
  const ZEMassoc issued = narrowed.asOID()->attributes();
  ZEMassoc widened = issued;
  addACLEntry(widened, ZEMstring("#intruder"), 1, ZEMassoc());
  const ZEMstring narrow = *encodeToString(narrowed, kPlainEncoding);
  const ZEMstring forged = *encodeToString(ZEMoid(object.asOID()->words(), widened), kPlainEncoding);
  // Held here but never handed out: its holder may be stored after the object, but no peer has seen it.
  ZEMassoc keptACL;
  addACLEntry(keptACL, ZEMstring("#keeper"), 1, ZEMassoc());
  ZEMtype kept = ZEMoid(instanceOf(object), keptACL);
  // The list that the object was made with went into stored data alone: a peer that writes it gets nothing.
  const ZEMassoc made = object.asOID()->attributes();
  const ZEMstring guessed = *encodeToString(ZEMoid(object.asOID()->words(), made), kPlainEncoding);
  EXPECT_TRUE(arriving(guessed)->attributes().empty());
  const ZEMstring oldForm = encoded;
  encoded = environment.ask(object, "encodeObject").asString();
  EXPECT_EQ(encoded.view().substr(0, 9), "\0\0\0\1\7\0\0\0\6"sv);
  environment.ask(object, "delete");
  // The bytes of the kept OID, as its holder's stored data has them: writing `kept` itself for a peer
  // would issue its list to the object's next import.
  const ZEMstring keptLater = *encodeToString(ZEMoid(object.asOID()->words(), keptACL), kPlainEncoding);
  const auto grants = [](const ZEMoid& oid, const ZEMassoc& acl) { return oid->attributes()->equals(*acl); };

  // Arrived while the object was away: once it is back, a peer's OID keeps only the rights of a list that
  // the object issued, and one read from stored data also those of a list that it held.
  std::vector<ZEMoid> whileAway = {arriving(narrow),    arriving(forged), arriving(keptLater),
                                   readBack(keptLater), readBack(forged), arriving(guessed),
                                   readBack(guessed)};
  EXPECT_FALSE(whileAway[2].sharesStorageWith(whileAway[3]));
  ASSERT_TRUE(import(encoded, 0).isOID());
  EXPECT_TRUE(grants(whileAway[0], issued));
  EXPECT_TRUE(whileAway[1]->attributes().empty());
  EXPECT_TRUE(whileAway[2]->attributes().empty());
  EXPECT_TRUE(grants(whileAway[3], keptACL));
  EXPECT_TRUE(whileAway[4]->attributes().empty());
  EXPECT_TRUE(whileAway[5]->attributes().empty());
  EXPECT_TRUE(grants(whileAway[6], made));
  EXPECT_TRUE(grants(kept.asOID(), keptACL));
  // The same once it is here.
  EXPECT_TRUE(grants(arriving(narrow), issued));
  EXPECT_TRUE(arriving(forged)->attributes().empty());
  EXPECT_TRUE(arriving(keptLater)->attributes().empty());
  EXPECT_TRUE(grants(readBack(keptLater), keptACL));

  // A held list goes on to the next stored copy, also when nothing here holds it any more.
  kept = ZEMtype();
  whileAway.clear();
  encoded = environment.ask(object, "encodeObject").asString();
  environment.ask(object, "delete");
  ASSERT_TRUE(import(encoded, 0).isOID());
  EXPECT_TRUE(grants(readBack(keptLater), keptACL));
  EXPECT_TRUE(arriving(keptLater)->attributes().empty());

  // Data written before the lists travelled still imports, and brings only the list of its own OID, held.
  environment.ask(object, "delete");
  ASSERT_TRUE(import(oldForm, 0).isOID());
  EXPECT_TRUE(arriving(narrow)->attributes().empty());
  EXPECT_TRUE(readBack(keptLater)->attributes().empty());
  EXPECT_TRUE(arriving(guessed)->attributes().empty());
  EXPECT_TRUE(grants(readBack(guessed), made));
  EXPECT_TRUE(grants(arriving(*encodeToString(object, kPlainEncoding)), object.asOID()->attributes()));
}

TEST_F(Export, AHeldListThatGoesOutToAPeerWhileTheObjectIsAwayIsIssuedByItsImport) {
  ZEMassoc keptACL;
  addACLEntry(keptACL, ZEMstring("#keeper"), 1, ZEMassoc());
  const ZEMtype kept = ZEMoid(instanceOf(object), keptACL);
  ZEMassoc otherACL;
  addACLEntry(otherACL, ZEMstring("#other"), 1, ZEMassoc());
  const ZEMtype other = ZEMoid(instanceOf(object), otherACL);
  encoded = environment.ask(object, "encodeObject").asString();
  environment.ask(object, "delete");
  // Both are the environment's own and held; only the first goes out to a peer, and a list that a peer sent
  // goes out again too.
  const ZEMstring lent = *encodeToString(kept, kPlainEncoding);
  const ZEMstring otherBytes = *encodeToString(ZEMoid(object.asOID()->words(), otherACL), kPlainEncoding);
  const ZEMtype passedOn = arriving(otherBytes);
  EXPECT_EQ(*encodeToString(passedOn, kPlainEncoding), otherBytes);
  ASSERT_TRUE(import(encoded, 0).isOID());
  EXPECT_TRUE(arriving(lent)->attributes()->equals(*keptACL));
  EXPECT_TRUE(arriving(otherBytes)->attributes().empty());
  EXPECT_TRUE(passedOn.asOID()->attributes().empty());
  EXPECT_TRUE(other.asOID()->attributes()->equals(*otherACL));
}

TEST_F(Export, DataThatTheEnvironmentDidNotWriteBringsItsStateAndNoLists) {
  ZEMtype narrowed;
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(nullptr, narrowed, ZEMset::of({object, "peek"})), 0);
  const ZEMstring narrow = *encodeToString(narrowed, kPlainEncoding);
  ZEMassoc keptACL;
  addACLEntry(keptACL, ZEMstring("#keeper"), 1, ZEMassoc());
  ZEMtype kept = ZEMoid(instanceOf(object), keptACL);
  encoded = environment.ask(object, "encodeObject").asString();
  kept = ZEMtype();
  environment.ask(object, "delete");
  // The secret was made on first need, for the owner's eyes alone.
  struct stat key {};
  ASSERT_EQ(stat(std::getenv("ORBEL_STORE_KEY_FILE"), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600U);
  EXPECT_EQ(key.st_size, off_t{kStoreProofBytes});
  const ZEMstring keptLater = *encodeToString(ZEMoid(object.asOID()->words(), keptACL), kPlainEncoding);
  const size_t tagAt = encoded.length() - kStoreProofBytes;
  std::string flipped(encoded.view());
  flipped[flipped.find("text")] = 'T';
  std::string wrongTag(encoded.view());
  wrongTag.back() ^= 1;
  const struct {
    const char* name;
    ZEMstring data;
    bool proven;
  } cases[] = {
      {"as written", encoded, true},
      {"without its tag", encoded.substring(0, tagAt), false},
      {"with a byte changed", ZEMstring(flipped, ZEMstringKind::Binary), false},
      {"with a wrong tag", ZEMstring(wrongTag, ZEMstringKind::Binary), false},
      {"written anew", altered([](ZEMtype&) {}), false},
  };
  for (const auto& [name, data, proven] : cases) {
    SCOPED_TRACE(name);
    const ZEMtype imported = import(data, 0);
    ASSERT_TRUE(imported.isOID());
    // The handle the import gives has the list of the data's own OID only when the data are proven.
    EXPECT_EQ(imported.asOID()->attributes()->equals(*object.asOID()->attributes()), proven);
    EXPECT_EQ(imported.asOID()->attributes().empty(), !proven);
    const ZEMtype opened = ZEMoid(instanceOf(imported), object.asOID()->attributes());
    EXPECT_THAT(stateOf(opened), testing::HasSubstr("int64 1099511627776"));
    EXPECT_EQ(arriving(narrow)->attributes().empty(), !proven);
    EXPECT_EQ(readBack(keptLater)->attributes()->equals(*keptACL), proven);
    environment.ask(opened, "delete");
  }
}

TEST_F(Export, SaysWhyThereIsNoClass) {
  const auto failure = [&](const char* className) {
    return (std::ostringstream() << import(altered([&](ZEMtype& parts) { parts[1][0] = className; }), 1))
        .str();
  };
  NativeClass("Orphan", {"Parent"});
  EXPECT_EQ(failure("Absent"), "importObject: no such class: Test.Absent(1)");
  EXPECT_THAT(failure("Orphan"), testing::Not(testing::HasSubstr("resolve")));
  ZEMsetDebugFlag("log3", true);
  EXPECT_EQ(failure("Orphan"), "importObject: cannot resolve class: Parent(0) inherited by Test.Orphan(1)");
}

TEST_F(Export, AVariableWithoutAnEncodingGivesNil) {
  ZEMtype& nested = static_cast<ZEMtype*>(instanceOf(object)->instanceData(1))[1];
  for (int depth = 0; depth < kMaxNesting; ++depth) nested = ZEMarray::of({nested});
  EXPECT_THAT(stderrOf([&] { EXPECT_TRUE(environment.ask(object, "encodeObject").isNil()); }),
              testing::HasSubstr("cannot encode an object of class Stored"));
}

}  // namespace
}  // namespace orbel::test
