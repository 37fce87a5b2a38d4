#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/value_testing.h"
#include "zem/objects/acl.h"
#include "zem/objects/users.h"
#include "zem/threads/ZEMthread.h"

namespace {

using Identity = ZEMreferenceToData<ZEMthread>;
using testing::HasSubstr;

class Access : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerThreadClass(); }

  static Identity identity(const ZEMstring& name, const ZEMstring& password = "secret") {
    return Identity(new ZEMthread(name, password));
  }

  static ZEMassoc names(const char* name) {
    ZEMassoc methods;
    methods[ZEMstring(name)] = 1;
    return methods;
  }

  /// Which of the methods "a", "b" and "c" the ACL grants.
  static std::string granted(const ZEMtype& acl, const Identity& user) {
    std::string methods;
    for (const char* method : {"a", "b", "c"}) {
      if (ZEMcheckACL(acl.asAssoc(), method, user.storage())) methods += method;
    }
    return methods;
  }

  int32_t become(const ZEMtype& name, const ZEMtype& password) {
    becomeUser(ann.storage(), result, name, password);
    return result.toNumber<int32_t>();
  }

  const Identity ann = identity("#ann");
  const Identity bob = identity("#bob");
  ZEMtype result;
};

TEST_F(Access, OnlyTheBootSecretMakesTheBootUser) {
  ZEMstring name;
  ZEMstring secret;
  ASSERT_EQ(setupBootUser(name, secret), 0);
  EXPECT_EQ(secret.length(), 16U);
  EXPECT_EQ(setupBootUser(name, secret), -1);

  EXPECT_EQ(become("SystemBoot", "a guess"), -1);
  EXPECT_EQ(isPrivilegedThread(ann.storage()), 0);
  EXPECT_EQ(become("SystemBoot", secret), 1);
  EXPECT_EQ(isPrivilegedThread(ann.storage()), 1);
}

TEST_F(Access, ARefusedLoginKeepsTheOldUser) {
  const ZEMtype before = ann->userID;
  EXPECT_EQ(become("#bob", "wrong"), -1);
  EXPECT_EQ(become("no such account", "password"), -1);
  EXPECT_EQ(become(bob->userID, ""), -1);
  EXPECT_EQ(become(5, "password"), -1);
  EXPECT_EQ(ann->userID, before);
  EXPECT_EQ(findUserByName("no such account"), nullptr);

  EXPECT_EQ(become("#bob", "secret"), 0);
  EXPECT_EQ(ann->userID, bob->userID);
  EXPECT_EQ(setThreadUser(ann.storage(), before.asString(), ""), 0);
  EXPECT_EQ(userKeyOfThread(ann.storage())->name, "#ann");
}

TEST_F(Access, AUserIDIsExactlyItsFourBytes) {
  const ZEMstring id = ann->userID.asString();
  testing::internal::CaptureStderr();
  EXPECT_EQ(findRegisteredUser(id.concat("x")), nullptr);
  EXPECT_EQ(findRegisteredUser("\x07"), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Unregistered user! key=7\n"));

  ASSERT_NE(findRegisteredUser(id), nullptr);
  clearUserRegistry();
  EXPECT_EQ(findRegisteredUser(id), nullptr);
}

TEST_F(Access, APseudoUserIsNewEvenWhenItsNameWasTaken) {
  becomePseudoUser(ann.storage(), result, {});
  const int first = std::stoi(std::string(result.asString().view().substr(strlen("#Psuedo-"))));
  const auto nameOf = [](int number) { return ZEMstring("#Psuedo-" + std::to_string(number) + "-User"); };
  ASSERT_EQ(result.asString(), nameOf(first));
  for (int step = 1; step <= 255; ++step) registerUser(nameOf(first + step), "squatter");

  becomePseudoUser(bob.storage(), result, {});
  const ZEMuserRecord* user = userKeyOfThread(bob.storage());
  EXPECT_EQ(user->name, result.asString());
  EXPECT_FALSE(user->hasPassword("squatter"));
}

TEST_F(Access, RacingRegistrationsAgreeOnOneRecord) {
  constexpr int kUsers = 200;
  std::vector<std::vector<const ZEMuserRecord*>> seen(4);
  {
    std::vector<std::jthread> racers;
    for (auto& records : seen) {
      racers.emplace_back([&records] {
        for (int i = 0; i < kUsers; ++i) {
          records.push_back(userKeyOfThread(identity(ZEMstring("#racer" + std::to_string(i))).storage()));
        }
      });
    }
  }
  for (const auto& records : seen) EXPECT_EQ(records, seen[0]);
  EXPECT_EQ(std::set(seen[0].begin(), seen[0].end()).size(), size_t{kUsers});
}

TEST_F(Access, AnEntryOfAnyShapeDecidesWithoutHarm) {
  const std::pair<ZEMtype, const char*> cases[] = {
      {ZEMarray::of({0U, names("a")}), "a"},
      {ZEMarray::of({1U, names("a")}), "bc"},
      {ZEMarray::of({1, "no assoc"}), "abc"},
      {ZEMarray::of({ZEMtype(), names("b")}), "b"},
      {ZEMarray::of({"no number", ZEMassoc()}), ""},
      {ZEMarray(), ""},
      {1, ""},
  };
  for (const auto& [entry, expected] : cases) {
    const auto acl = createACL("defaultUser", 1, ZEMassoc());
    (*acl)[ZEMstring("#ann")] = entry;
    EXPECT_EQ(granted(*acl, ann), expected);
    EXPECT_EQ(granted(*acl, bob), "abc");
  }
}

TEST_F(Access, AForbiddenMethodIsForbiddenUnderItsQualifiedName) {
  const ZEMstring own("a");
  EXPECT_FALSE(ZEMcheckACL(*createACL("#ann", 1, names("a")), "C:a", ann.storage(), &own));
  EXPECT_FALSE(ZEMcheckACL(*createACL("#ann", 0, names("a")), "C:a", ann.storage(), &own));
  EXPECT_TRUE(ZEMcheckACL(*createACL("#ann", 1, names("b")), "C:a", ann.storage(), &own));
}

TEST_F(Access, AnEarlierDecisionHoldsForItsListUserAndMethodAlone) {
  // Names that keep their storage, as the constants of a program do, so that checks can be remembered.
  const ZEMstring methods[] = {"a", "b", "c"};
  const auto grants = [&](const ZEMassoc& list, const Identity& user) {
    std::string granted;
    for (const ZEMstring& method : methods) {
      if (ZEMcheckACL(list, method, user.storage())) granted += method.view();
    }
    return granted;
  };
  ZEMassoc list = *createACL("#ann", 0, names("a"));
  EXPECT_EQ(grants(list, ann), "a");
  EXPECT_EQ(grants(list, bob), "");
  EXPECT_EQ(grants(list, ann), "a");
  // A list that was checked is changed into another one, which decides for itself.
  list[ZEMstring("#ann")] = ZEMarray::of({0U, names("b")});
  EXPECT_EQ(grants(list, ann), "b");
  // Lists made and dropped in turn may come at one address.
  for (int round = 0; round < 40; ++round) {
    const char* only = round % 2 == 0 ? "a" : "c";
    EXPECT_EQ(grants(*createACL("#ann", 0, names(only)), ann), only);
  }
  const ZEMstring own("a");
  const ZEMassoc forbidsA = *createACL("#ann", 1, names("a"));
  EXPECT_TRUE(ZEMcheckACL(forbidsA, methods[1], ann.storage()));
  EXPECT_FALSE(ZEMcheckACL(forbidsA, methods[1], ann.storage(), &own));
  EXPECT_TRUE(ZEMcheckACL(forbidsA, methods[1], ann.storage()));

  // Each check that takes the default user's entry says so, however often it is made.
  const ZEMassoc onlyAnn = *createACL("#ann", 1, ZEMassoc());
  testing::internal::CaptureStderr();
  EXPECT_EQ(grants(onlyAnn, bob), "");
  EXPECT_EQ(grants(onlyAnn, bob), "");
  const std::string log = testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = log.find("no entry defined for default!"); at != std::string::npos;
       at = log.find("no entry defined for default!", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 6U) << log;
}

TEST_F(Access, NoUserAndNoEntryAreRefusedUnlessCheckingIsOff) {
  const Identity nobody = identity("no such account");
  const ZEMassoc everyone = *createACL("defaultUser", 1, ZEMassoc());
  const ZEMassoc onlyAnn = *createACL("#ann", 1, ZEMassoc());
  testing::internal::CaptureStderr();
  EXPECT_EQ(granted(everyone, nobody), "");
  EXPECT_EQ(granted(onlyAnn, bob), "");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("NO USER SET FOR THREAD method=\"a\"\n"));
  EXPECT_THAT(log, HasSubstr("ZEMcheckACL:  no entry defined for default! user=defaultUser acl="));
  EXPECT_TRUE(ZEMcheckACL(everyone, "a", nullptr));

  noACL = 1;
  EXPECT_EQ(granted(onlyAnn, nobody), "abc");
  EXPECT_EQ(isPrivilegedThread(nobody.storage()), 1);
  noACL = 0;
}

TEST_F(Access, BuiltinsGiveTheCallerEverythingAndOthersWhatIsAsked) {
  const auto rights = [&] { return granted(result, ann) + "/" + granted(result, bob); };
  const ZEMtype set = ZEMset::of({"a", 5});
  createACLthatAllowsOthers(ann.storage(), result, set);
  EXPECT_EQ(rights(), "abc/a");
  createACLthatDisallowsOthers(ann.storage(), result, set);
  EXPECT_EQ(rights(), "abc/bc");
  makePermitEveryoneACL(ann.storage(), result);
  EXPECT_EQ(rights(), "abc/abc");
  makeDefaultACL(ann.storage(), result);
  EXPECT_EQ(rights(), "abc/");

  const ZEMtype original = result;
  addUserToACL(ann.storage(), result, result, "#bob", names("b"));
  EXPECT_EQ(rights(), "abc/ac");
  EXPECT_EQ(granted(original, bob), "");

  createDefaultUserACL(ann.storage(), result, ZEMarray::of({"c", 1}));
  EXPECT_EQ(rights(), "c/c");
  createACLthatAllowsOthers(ann.storage(), result, "no set");
  EXPECT_TRUE(result.isNil());
}

// The lists that the same built-in gives the same user may share storage, but each stays its holder's own.
TEST_F(Access, AnEqualListChangedForOneHolderStaysTheSameForTheOthers) {
  const auto permitEveryone = [&] {
    makePermitEveryoneACL(ann.storage(), result);
    return result;
  };
  const ZEMtype first = permitEveryone();
  ZEMtype second = permitEveryone();
  const ZEMoid object(ann.storage(), permitEveryone().asAssoc());

  ZEMtype& othersFlag = second["defaultUser"][ZEMtype(0)];
  othersFlag = 0;
  second["#ann"][ZEMtype(1)]["b"] = 1;
  EXPECT_EQ(granted(second, ann) + "/" + granted(second, bob), "ac/");
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(ann.storage(), result, ZEMset::of({object, "c"})), 0);
  EXPECT_EQ(granted(result.asOID()->attributes(), bob), "c");
  addUserToACL(ann.storage(), result, first, "#bob", names("a"));
  EXPECT_EQ(granted(result, bob), "bc");

  for (const ZEMtype& unchanged : {first, ZEMtype(object->attributes()), permitEveryone()}) {
    EXPECT_EQ(granted(unchanged, ann) + "/" + granted(unchanged, bob), "abc/abc");
  }
  makeDefaultACL(ann.storage(), result);
  EXPECT_EQ(granted(result, bob), "");
  makePermitEveryoneACL(bob.storage(), result);
  EXPECT_EQ(granted(result, ann) + "/" + granted(result, bob), "abc/abc");
  EXPECT_EQ(result.asAssoc().size(), 2U);
}

TEST_F(Access, ARestrictedOIDNamesTheSameObject) {
  const ZEMoid original(ann.storage(), *createACL("#ann", 1, ZEMassoc()));
  ZEMarray withGap = ZEMarray::of({"b"});
  withGap[2] = "c";
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(ann.storage(), result, ZEMset::of({original, "a", withGap, 5})),
            0);
  EXPECT_EQ(result.asOID()->targetObject(), ann.storage());
  EXPECT_EQ(granted(result.asOID()->attributes(), bob), "ab");
  EXPECT_EQ(granted(result.asOID()->attributes(), ann), "abc");
  EXPECT_EQ(original->attributes().size(), 1U);

  // Through a narrowed OID, a further one passes on only what its maker may invoke itself.
  const ZEMoid narrowed = result.asOID();
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(bob.storage(), result, ZEMset::of({narrowed, "a", "c"})), 0);
  EXPECT_EQ(granted(result.asOID()->attributes(), bob), "a");
  ASSERT_EQ(createNewOIDthatOnlyAllowsOthers(bob.storage(), result, ZEMset::of({original, "a"})), 0);
  EXPECT_EQ(granted(result.asOID()->attributes(), bob), "");

  const ZEMoid external(ZEMoidWords{1, 2, 3, 4, 5, 6}, ZEMassoc());
  EXPECT_EQ(createNewOIDthatOnlyAllowsOthers(bob.storage(), result, ZEMset::of({external})), 0);
  EXPECT_TRUE(result.isNil());
  EXPECT_EQ(createNewOIDthatOnlyAllowsOthers(bob.storage(), result, ZEMset::of({"a"})), -1);
}

}  // namespace
