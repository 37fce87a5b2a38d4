// A bad pair or a failed allocation in a thread's code ends that thread alone: it raises, answers its caller
// nil, and leaves its object, the lock regions and the process to the others.

#include <new>
#include <string>
#include <vector>

#include "types/system/lock_regions.h"
#include "types/values/ZEMset.h"
#include "zem/threads/recording.h"

namespace orbel::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

/// A lock region that the runtime leaves unused.
constexpr uint32_t kSpareRegion = 5;

struct Case {
  const char* name;
  int32_t mode;
};

class Failure : public Recording, public testing::WithParamInterface<Case> {
 protected:
  /// An object whose method "bad" runs `failure` holding a lock region and gives what that gives, and whose
  /// "good" takes the same region and replies. Both run in the mode of the case.
  ZEMtype failing(std::function<int()> failure) {
    const int32_t mode = GetParam().mode;
    const auto bad = [failure](ZEMthread*) {
      const ZEMregionLock held(kSpareRegion);
      return failure();
    };
    const auto good = replying([](ZEMthread*) {
      const ZEMregionLock held(kSpareRegion);
      return ZEMtype("good");
    });
    return environment.create(notingClass("Failing").method("bad", bad, mode).method("good", good, mode));
  }

  /// Asks the target for "bad" and then for "good" from a thread of its own, noting each answer, and runs
  /// the environment until it is done.
  void runBadThenGood(const ZEMtype& target) {
    const ZEMtype asker = scripted({
        [target](ZEMthread* t) { sendAndWait(t, target, "bad"); },
        [this, target](ZEMthread* t) {
          note("bad gave ", Shown{t->getReplyResult()});
          sendAndWait(t, target, "good");
        },
        [this](ZEMthread* t) { note("good gave ", Shown{t->getReplyResult()}); },
    });
    environment.send(asker, "run");
    environment.run();
  }

  /// Runs the asker of runBadThenGood on an object whose "bad" runs `give`, which answers "first" or has it
  /// answered, and then fails on a bad pair, and whose "good" replies. Both run in the mode of the case.
  void runGiveThenFail(const Body& give) {
    const int32_t mode = GetParam().mode;
    const auto bad = [give](ZEMthread* t) {
      give(t);
      ZEMtype("text") + 1;
      return 0;
    };
    const auto good = replying([](ZEMthread*) { return ZEMtype("good"); });
    runBadThenGood(
        environment.create(notingClass("Failing").method("bad", bad, mode).method("good", good, mode)));
  }

  /// Runs the asker of runBadThenGood. Gives the journal but its last line, which is the answer to "good";
  /// the handler of the exception and the asker may run in either order before that.
  std::vector<std::string> askBadThenGood(const ZEMtype& target) {
    runBadThenGood(target);
    EXPECT_EQ(journal.back(), "good gave string \"good\"");
    return {journal.begin(), journal.end() - 1};
  }
};

TEST_P(Failure, ABadPairEndsTheThreadWhichRaisesBadTypeAndAnswersNil) {
  EXPECT_THAT(askBadThenGood(failing([] {
                ZEMtype("text") + 1;
                return 0;
              })),
              UnorderedElementsAre("handleException badType", "bad gave nil "));
}

TEST_P(Failure, MemoryThatRunsOutEndsTheThreadWhichRaisesNoMemory) {
  EXPECT_THAT(askBadThenGood(failing([]() -> int { throw std::bad_alloc(); })),
              UnorderedElementsAre("handleException noMemory", "bad gave nil "));
}

TEST_P(Failure, AMethodThatGivesMinusOneAnswersNil) {
  EXPECT_THAT(askBadThenGood(failing([] { return -1; })), ElementsAre("bad gave nil "));
}

TEST_P(Failure, AThreadThatFailsAfterItAnsweredAnswersOnce) {
  runGiveThenFail([](ZEMthread* t) {
    t->returnReply(ZEMtype("first"));
    return 0;
  });
  // A second answer, nil, would reach the asker in place of the first or of the answer to "good".
  EXPECT_THAT(journal, UnorderedElementsAre("handleException badType", "bad gave string \"first\"",
                                            "good gave string \"good\""));
}

TEST_P(Failure, AThreadThatGaveItsAnswerAwayAnswersNothingWhenItFails) {
  const int32_t mode = GetParam().mode;
  const ZEMtype helper = environment.create(
      notingClass("Helper").method("first", replying([](ZEMthread*) { return ZEMtype("first"); }), mode));
  // Each answers, or has another thread answer, and then fails.
  const std::vector<Body> givers = {
      [](ZEMthread* t) {
        t->sendMessage(ZEMtype("reply"), 0, ZEMset::of({ZEMtype("first")}), t->fromObject, ZEMtype());
        return 0;
      },
      [helper](ZEMthread* t) {
        t->sendMessage(ZEMtype("first"), 0, ZEMset::of({}), helper, t->fromObject);
        return 0;
      },
  };
  for (const Body& give : givers) {
    journal.clear();
    runGiveThenFail(give);
    EXPECT_THAT(journal, UnorderedElementsAre("handleException badType", "bad gave string \"first\"",
                                              "good gave string \"good\""));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Failure,
                         testing::Values(Case{"InSlices", ZEM_INVOKE_QAL2_NATIVE},
                                         Case{"DirectCall", ZEM_INVOKE_DIRECT},
                                         Case{"OwnThread", ZEM_INVOKE_NATIVE_THREAD}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

using FailingHandler = Recording;

TEST_F(FailingHandler, IsNotHandedItsOwnFailure) {
  int runs = 0;
  const ZEMtype object =
      environment.create(NativeClass("Handler").method("handleException", [&runs](ZEMthread* t) {
        ++runs;
        ZEMtype(1) < ZEMtype("text");
        t->exitRoutine();
        return 0;
      }));
  environment.send(object, "handleException", {"first"});
  environment.run();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace orbel::test
