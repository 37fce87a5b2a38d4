#include "zem/objects/creation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/environment.h"
#include "support/stderr_of.h"
#include "support/value_testing.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/acl.h"
#include "zem/objects/final_work.h"
#include "zem/objects/users.h"
#include "zem/threads/main_loop.h"

namespace orbel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Creation : public testing::Test {
 protected:
  /// A body that notes its label and argument count.
  Body noting(const std::string& label) {
    return inSteps({[this, label](ZEMthread* thread) {
      calls.push_back(label + std::to_string(thread->callStack->argc.toNumber<int>()));
    }});
  }

  NativeClass notingClass(const char* name, std::initializer_list<const char*> bases) {
    return NativeClass(name, bases)
        .method("create", noting(std::string("+") + name))
        .method("delete", noting(std::string("-") + name))
        .method("who", replying([name](ZEMthread*) { return name; }));
  }

  ZEMtype create(const ZEMtype& classData, const ZEMtype& acl, const ZEMtype& arguments = ZEMarray(),
                 const ZEMtype& notify = {}) {
    ZEMtype result = "stale";
    log = stderrOf(
        [&] { QALcreateObject(environment.caller(), result, classData, acl, arguments, {}, notify); });
    return result;
  }

  static std::string textOf(const ZEMtype& message) { return (std::ostringstream() << message).str(); }

  Environment environment;
  const ZEMassoc everyone = *createACL(defaultUserName(), 1, ZEMassoc());
  std::vector<std::string> calls;
  std::string log;
};

TEST_F(Creation, ADiamondIsCreatedFromTheRootUpAndDeletedBackDown) {
  notingClass("A", {"Object"});
  notingClass("B", {"A"});
  notingClass("E", {"A"});
  const ZEMtype object = environment.create(notingClass("D", {"B", "E"}), {1, 2});
  EXPECT_EQ(environment.ask(object, "who"), "D");
  EXPECT_EQ(environment.ask(object, "E:who"), "E");
  EXPECT_THAT(calls, ElementsAre("+A0", "+B0", "+E0", "+D2"));

  calls.clear();
  environment.ask(object, "deleteYourself");
  EXPECT_THAT(calls, ElementsAre("-D0", "-E0", "-B0", "-A0"));
  EXPECT_EQ(liveObjects(), 0U);
}

TEST_F(Creation, OnlyTheLastCreateNotifies) {
  const ZEMtype watcher =
      environment.create(NativeClass("Watcher").method("threadTerminated", noting("told")));
  notingClass("Base", {"Object"});
  notingClass("Derived", {"Base"});
  EXPECT_TRUE(
      create(ZEMarray::of({"Test", "Derived", uint8_t{1}}), everyone, ZEMarray::of({5}), watcher).isOID());
  environment.run();
  EXPECT_THAT(calls, testing::UnorderedElementsAre("+Base0", "+Derived1", "told1"));
}

TEST_F(Creation, AFailingLevelRunsNothingAndLeavesNothing) {
  notingClass("Base", {"Object"});
  ZEMdefineNewClass("Test", "Bare", 1, 0, false, nullptr, nullptr, nullptr)
      ->inheritFromClass("", "Base", 0, false);
  EXPECT_TRUE(create("Bare", everyone).isNil());
  EXPECT_THAT(log, HasSubstr("Create failed at level=2, class=Bare\n"));

  EXPECT_TRUE(create("Base", *createACL(defaultUserName(), 0, ZEMassoc())).isNil());
  EXPECT_THAT(log, HasSubstr("Create failed at level=1, class=Base\n"));

  environment.run();
  EXPECT_THAT(calls, ElementsAre());
  EXPECT_EQ(liveObjects(), 0U);
  EXPECT_EQ(counter("totalThreadsCreated"), 0U);
  EXPECT_EQ(findClass("Base", 0)->lookupMethod("create")->alternatives->totalInvocations, 0U);
}

TEST_F(Creation, ACreateMayDeleteItsObject) {
  NativeClass("Fleeting")
      .method(
          "create",
          [](ZEMthread* thread) {
            thread->object()->deleteObject(thread);
            return 0;
          },
          ZEM_INVOKE_DIRECT);
  const ZEMtype object = environment.create(notingClass("Heir", {"Fleeting"}));
  environment.run();
  EXPECT_FALSE(object.asOID()->isInternal());
  EXPECT_THAT(calls, ElementsAre());
  EXPECT_EQ(liveObjects(), 0U);
}

TEST_F(Creation, SaysWhyThereIsNoClass) {
  EXPECT_EQ(textOf(create("Absent", everyone)), "createObjectOfClass: no such class: *.Absent(0)");
  EXPECT_EQ(textOf(create(ZEMarray::of({"Test", "Absent", 3}), everyone)),
            "createObjectOfClass: no such class: Test.Absent(3)");

  NativeClass("Orphan", {"Parent"});
  EXPECT_TRUE(create("Orphan", everyone).isNil());
  ZEMsetDebugFlag("log3", true);
  EXPECT_EQ(textOf(create("Orphan", everyone)),
            "createObject: cannot resolve class: Parent(0) inherited by Test.Orphan(1)");
}

TEST_F(Creation, RefusesArgumentsOfTheWrongKind) {
  NativeClass("Plain");
  const std::tuple<ZEMtype, ZEMtype, ZEMtype, const char*> cases[] = {
      {ZEMarray::of({"Test", "Plain", 1.0}), everyone, ZEMarray(), "class data invalid - "},
      {7, everyone, ZEMarray(), "class data invalid - 7\n"},
      {"Plain", 7, ZEMarray(), "acl not ASSOC, acl=7\n"},
      {"Plain", everyone, ZEMset(), "args not ARRAY\n"},
  };
  for (const auto& [classData, acl, arguments, text] : cases) {
    environment.caller()->threadErrorCode = 0;
    EXPECT_TRUE(create(classData, acl, arguments).isNil());
    EXPECT_THAT(log, HasSubstr(std::string("QALcreateObject:  ") + text));
    EXPECT_SAME(environment.caller()->threadErrorCode, -1);
  }
}

TEST_F(Creation, ABaseThatComesLateIsResolvedByWhoeverCreatesFirst) {
  const NativeClass late("Late", {"Base"});
  NativeClass("Base");
  std::atomic<int> created = 0;
  {
    std::vector<std::jthread> creators;
    for (int i = 0; i < 4; ++i) {
      creators.emplace_back([&] {
        const auto oid = createObject(late.record(), everyone, 0, ZEMarray());
        created += oid != nullptr;
        if (oid) instanceOf(*oid)->deleteObject(nullptr);
      });
    }
  }
  EXPECT_EQ(created, 4);
}

TEST_F(Creation, AClassMetaObjectTakesTheSendsToItsInstances) {
  const ZEMtype meta =
      environment.create(NativeClass("Meta").method("reflectedMessage", noting("reflected")));
  const ZEMtype object = environment.create(NativeClass("Target").method("poke", noting("poked")));
  const auto setMeta = [&](const ZEMtype& classData, const ZEMtype& value) {
    ZEMtype result;
    QALsetClassMeta(environment.caller(), result, classData, value);
    return result;
  };
  EXPECT_SAME(setMeta("Absent", meta), -1);
  EXPECT_SAME(setMeta(ZEMarray::of({"Test", "Target", 1U}), meta), -1);
  EXPECT_SAME(setMeta(ZEMarray::of({"Test", "Target", 1}), meta), 0);
  environment.ask(object, "poke");
  EXPECT_SAME(setMeta("Target", {}), 0);
  environment.ask(object, "poke");
  EXPECT_THAT(calls, ElementsAre("reflected4", "poked0"));
}

TEST_F(Creation, TheACLOfAnOIDAdmitsItsOwnerAndNotAPseudoUser) {
  const ZEMtype open =
      environment.create(NativeClass("Account")
                             .method("deposit", noting("deposit"))
                             .method("guard", replying([](ZEMthread* thread) {
                                       ZEMtype value;
                                       createACLthatDisallowsOthers(thread, value, ZEMset::of({"deposit"}));
                                       createThisObjectOID(thread, value, value);
                                       return value;
                                     })));
  const ZEMtype guarded = environment.ask(open, "guard");
  EXPECT_EQ(environment.send(guarded, "deposit"), 0);

  ZEMtype name;
  becomePseudoUser(environment.caller(), name, {});
  EXPECT_EQ(environment.send(guarded, "deposit"), 206);
  EXPECT_EQ(environment.send(guarded, "Account:deposit"), 206);
  EXPECT_EQ(environment.send(open, "deposit"), 0);
  noACL = 1;
  EXPECT_EQ(environment.send(guarded, "deposit"), 0);
  environment.run();
  EXPECT_EQ(calls.size(), 3U);
}

TEST_F(Creation, ObjectCreatorIsSetOnce) {
  const std::pair<ZEMtype, int> attempts[] = {{ZEMtype(), 0}, {"first", 0}, {"second", -1}, {ZEMtype(), -1}};
  EXPECT_TRUE(ZEMgetObjectCreatorOID({}).isNil());
  for (const auto& [value, expected] : attempts) {
    ZEMtype result;
    setObjectCreatorOID(environment.caller(), result, value);
    EXPECT_SAME(result, expected);
  }
  EXPECT_EQ(ZEMgetObjectCreatorOID({}), "first");
}

TEST_F(Creation, FinalWorkRunsOnceAtTheStop) {
  const auto wait = [](ZEMthread* thread) { waitForFinalWork(thread, local(thread, 0)); };
  const auto finish = [this](ZEMthread*) { calls.push_back("final"); };
  environment.ask(environment.create(NativeClass("Closer").method("wait", inSteps({wait, finish}))), "wait");
  EXPECT_THAT(calls, ElementsAre());

  requestShutdown();
  environment.run();
  EXPECT_THAT(calls, ElementsAre("final"));
  EXPECT_FALSE(runFinalWork());
  EXPECT_EQ(liveThreads(), 0U);
}

}  // namespace
}  // namespace orbel::test
