#include "support/stderr_of.h"
#include "zem/objects/object_export.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/recording.h"

namespace orbel::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

class StandardObject : public Recording {
 protected:
  NativeClass watcherClass() {
    const auto noteNotice = [this](ZEMthread* t) {
      note(t->callStack->thisMethod, ' ', t->getThisObject().asOID()->words()[0]);
      return 0;
    };
    return NativeClass("Watcher")
        .method("objectModified", noteNotice, ZEM_INVOKE_DIRECT)
        .method("objectDeleted", noteNotice, ZEM_INVOKE_DIRECT);
  }
};

TEST_F(StandardObject, WatchersHearOfChangesAndOfTheDeletion) {
  const NativeClass watcher = watcherClass();
  const ZEMtype first = environment.create(watcher);
  const ZEMtype second = environment.create(watcher);
  // The watchers are not at level 0 here.
  NativeClass("Mixin", {});
  const ZEMtype object =
      environment.create(NativeClass("A", {"Mixin", "Object"}).method("touch", inSteps({[](ZEMthread* t) {
                                                                        t->noteObjectModified();
                                                                      }})));

  environment.ask(object, "addNotifyWhenModified", {ZEMset::of({first, second})});
  environment.ask(object, "addNotifyWhenModified", {first});
  environment.ask(object, "isOfClass");
  EXPECT_THAT(journal, ElementsAre("objectModified 1", "objectModified 2"));

  journal.clear();
  environment.ask(object, "removeNotifyWhenModified", {first});
  environment.ask(object, "touch");
  environment.ask(object, "delete");
  EXPECT_THAT(journal, ElementsAre("objectModified 2", "objectModified 2", "objectDeleted 2"));
}

TEST_F(StandardObject, AnImportedObjectKeepsItsWatchers) {
  const ZEMtype watcher = environment.create(watcherClass());
  const ZEMtype object =
      environment.create(NativeClass("Watched", {"Object"}).method("touch", inSteps({[](ZEMthread* t) {
                                                                     t->noteObjectModified();
                                                                   }})));
  environment.ask(object, "addNotifyWhenModified", {watcher});
  journal.clear();
  const std::unique_ptr<ZEMoid> copy = importObject(environment.ask(object, "encodeObject").asString(), true);
  ASSERT_NE(copy, nullptr);
  environment.ask(ZEMtype(*copy), "touch");
  EXPECT_THAT(journal, ElementsAre("objectModified 1"));
}

TEST_F(StandardObject, AVariableOfAnotherRootClassIsNotTakenForTheWatchers) {
  const ZEMtype watcher = environment.create(watcherClass());
  const ZEMtype object =
      environment.create(NativeClass("Root", {}).method("touch", inSteps({[&](ZEMthread* t) {
                                                          variable(t, 0) = ZEMset::of({watcher});
                                                          t->noteObjectModified();
                                                        }})));
  environment.ask(object, "touch");
  EXPECT_THAT(journal, ElementsAre());
}

TEST_F(StandardObject, DeletingABusyObjectEndsItsQueuedSuspendedAndDelayedThreads) {
  NativeClass busy("Busy");
  busy.method("spin", [](ZEMthread* t) {
    t->releaseObjectHold();
    return 0;
  });
  busy.method("wait", inSteps({[](ZEMthread* t) {
                t->releaseObjectHold();
                t->suspendThread();
              }}));
  busy.method("brief", inSteps({})).method("late", noting());
  const ZEMtype oid = environment.create(busy);
  const ZEMoidWords words = oid.asOID()->words();
  const Ref object(instanceOf(oid));
  for (const char* method : {"wait", "spin", "brief", "delete", "late"}) environment.send(oid, method);

  testing::internal::CaptureStdout();
  EXPECT_THAT(stderrOf([&] { environment.run(); }), HasSubstr("Found thread left on deleted object."));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              AllOf(HasSubstr("Thread Dump:\n\tthisThread:\t["), HasSubstr("\"late\"\n"),
                    HasSubstr("\tController:\tHigh-performance native QAL2 Thread\n"),
                    HasSubstr("\"spin\"\n"), HasSubstr("\tPC:\t\t0\n\tSP:\t\t0\n")));
  EXPECT_THAT(journal, ElementsAre());
  EXPECT_EQ(liveThreads(), 0U);
  EXPECT_FALSE(oid.asOID()->isInternal());
  EXPECT_EQ(oid.asOID()->words(), words);

  int32_t status = 0;
  object->performCall(&status, {.method = "late", .target = oid.asOID(), .argv = ZEMarray()});
  EXPECT_EQ(status, ZEM_UNDELIVERABLE);
  object->deleteObject(nullptr);
  EXPECT_EQ(object->referenceCount(), 1);
}

// Whatever a send's thread was doing as the delete came, its asker gets nil, as a send after the delete
// does, and never waits for ever.
TEST_F(StandardObject, ASendThatTheDeleteCatchesEndsWithNilWhereverItsThreadWaits) {
  NativeClass busy("Busy");
  busy.method("wait", inSteps({[](ZEMthread* t) {
                t->releaseObjectHold();
                t->suspendThread();
              }}));
  busy.method("spin", [](ZEMthread* t) {
    t->releaseObjectHold();
    return 0;
  });
  busy.method("quit", inSteps({[](ZEMthread*) {},
                               [](ZEMthread* t) { t->callMethodWithSetArgument("delete", 0, ZEMset()); }}));
  busy.method("m", replying([](ZEMthread*) { return "answered"; }));
  const ZEMtype oid = environment.create(busy);

  // Asks with its own thread as the reply-to and waits, names its object as the reply-to, or posts alone.
  const auto ask = [&](ZEMthread* t) {
    const ZEMtype& method = argument(t, 0);
    const std::string_view how = argument(t, 1).asString().view();
    if (how == "await") {
      sendAndWait(t, oid, method);
    } else {
      t->sendMessage(method, 0, ZEMset(), oid, how == "replyTo" ? t->getThisObject() : ZEMtype());
    }
  };
  const NativeClass asker =
      notingClass("Asker").method("reply", noting()).method("ask", inSteps({ask, [this](ZEMthread* t) {
                                                                              if (argument(t, 1).asString() ==
                                                                                  "await") {
                                                                                note(argument(t, 0), " gets ",
                                                                                     t->getReplyResult());
                                                                              }
                                                                            }}));
  const std::pair<const char*, const char*> requests[] = {
      {"wait", "await"}, {"spin", "await"}, {"quit", "post"},  {"m", "await"},
      {"m", "replyTo"},  {"m", "await"},    {"spin", "await"},
  };
  for (const auto& [method, how] : requests)
    environment.send(environment.create(asker), "ask", {method, how});
  testing::internal::CaptureStdout();
  stderrOf([&] { environment.run(); });
  testing::internal::GetCapturedStdout();
  EXPECT_THAT(journal, testing::UnorderedElementsAre("wait gets nil", "spin gets nil", "m gets nil",
                                                     "reply nil", "m gets nil", "spin gets nil"));

  journal.clear();
  stderrOf([&] {
    environment.send(environment.create(asker), "ask", {"m", "await"});
    environment.run();
  });
  EXPECT_THAT(journal, ElementsAre("m gets nil", "handleException noSuchObject m"));
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(StandardObject, DeleteYourselfRunsEachLevelFromTheTopAlsoWhenCalled) {
  NativeClass("Base").method("delete", noting("Base "));
  NativeClass derived("Derived", {"Base"});
  derived.method("delete", noting("Derived "));
  derived.method("quit",
                 inSteps({[](ZEMthread* t) { t->callMethodWithSetArgument("deleteYourself", 0, ZEMset()); },
                          [this](ZEMthread*) { note("back"); }}));
  environment.ask(environment.create(derived), "quit");
  EXPECT_THAT(journal, ElementsAre("back", "Derived delete", "Base delete"));
  EXPECT_EQ(liveObjects(), 0U);
}

TEST_F(StandardObject, CompiledCodeDoesNotGoOnAfterDeletingItsOwnObject) {
  environment.ask(scripted({[](ZEMthread* t) { t->callMethodWithSetArgument("delete", 0, ZEMset()); },
                            [this](ZEMthread*) { note("went on"); }}),
                  "run");
  EXPECT_THAT(journal, ElementsAre());
  EXPECT_EQ(liveObjects() + liveThreads(), 0U);
}

// Slices of one method in a row are timed as one span: every slice is still counted, and every tick reaches
// the method and the thread, also while the span is still running.
TEST_F(StandardObject, ChargesEverySliceAndTickToItsMethodAndThread) {
  static uint64_t before = 0;
  static uint64_t after = 0;
  const auto spin = [] {
    const uint64_t start = readTicks();
    while (readTicks() - start < 100000) {
    }
  };
  const auto call = [](ZEMthread* t) { t->callMethodWithSetArgument("leaf", 0, ZEMset()); };
  NativeClass chain("Chain");
  chain.method("run",
               inSteps({[](ZEMthread* t) { before = SliceTurn::ticksOf(*t); }, [spin](ZEMthread*) { spin(); },
                        [](ZEMthread* t) { after = SliceTurn::ticksOf(*t); }, call, call}));
  chain.method("leaf", inSteps({[spin](ZEMthread*) { spin(); }}));
  const ZEMtype object = environment.create(chain);
  environment.ask(object, "run");
  EXPECT_GE(after - before, 100000U);
  const ZEMtype methods = environment.ask(object, "listMethodData");
  EXPECT_EQ(methods["run"][1]["totalSlices"], 6U);
  EXPECT_EQ(methods["leaf"][1]["totalSlices"], 4U);
  EXPECT_GE(methods["run"][1]["totalTicks"], 100000);
  EXPECT_GE(methods["leaf"][1]["totalTicks"], 200000);
}

TEST_F(StandardObject, DescribesItself) {
  const ZEMtype object = environment.create(
      NativeClass("A").method("create", inSteps({[](ZEMthread* t) { variable(t, 1) = argument(t, 0); }})),
      {"x"});
  EXPECT_EQ(environment.ask(object, "isOfClass", {1}), ZEMtype(ZEMarray::of({"A", 1U, "Test"})));
  EXPECT_EQ(environment.ask(object, "extractInstanceVariables"),
            ZEMtype(ZEMarray::of({ZEMarray::of({ZEMtype()}), ZEMarray::of({ZEMtype(), "x"})})));
  EXPECT_EQ(environment.ask(object, "getTickCount").type, ZEM_INT64);
  EXPECT_EQ(environment.ask(object, "listMethodData")["create"][1]["totalSlices"], 2U);

  const ZEMtype levels = environment.ask(object, "describeInstanceVariables");
  EXPECT_EQ(levels[0][2], ZEMtype("Standard"));
  EXPECT_EQ(levels[0][3][0]["name"], ZEMtype("notifyWhenModified"));
  EXPECT_EQ(levels[1][3][1]["name"], ZEMtype("second"));
}

}  // namespace
}  // namespace orbel::test
