// What compiled programs cannot show: malformed code, and the trace. The rest is in tests/language.
#include <gmock/gmock.h>

#include <functional>
#include <regex>

#include "support/assembled_method.h"
#include "support/stderr_of.h"
#include "zem/interpreter/trace.h"

namespace orbel::test {
namespace {

using enum Opcode;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr Operand constant(uint16_t index) { return Operand::of(OperandKind::Constant, index); }

constexpr Operand kA = Operand::of(OperandKind::Local, 0);
constexpr Operand kB = Operand::of(OperandKind::Local, 1);
constexpr Operand kVariable = Operand::of(OperandKind::InstanceVariable, 0);
constexpr Operand kGlobal = Operand::of(OperandKind::Global, 0);
constexpr Operand kZero = constant(0), kTwo = constant(1), kText = constant(2), kList = constant(3);
constexpr uint16_t kFunction = 4;  // oidIsExternal, of one argument
constexpr Operand kNoArguments = constant(5), kDelete = constant(6), kHandler = constant(7);

std::string refCode(Word word) { return "unsupported refCode=" + std::to_string(word.value) + "\n"; }

class Interpreter : public ::testing::Test {
 protected:
  Interpreter() {
    subject.method("handleException", [this](ZEMthread* thread) {
      exceptions.append(thread->callStack->argv());
      thread->exitRoutine();
      return 0;
    });
    assemble(subject, "run", {}, constants);
    object = environment.create(subject);
  }

  /// The reply, with what was written on standard error in `complaints`.
  ZEMtype run(const Words& words) {
    assemble(subject, "run", words, constants);
    ZEMtype reply;
    complaints = orbel::test::stderrOf([&] { reply = environment.ask(object, "run"); });
    return reply;
  }

  Environment environment;
  NativeClass subject{"Subject"};
  const ZEMarray constants =
      ZEMarray::of({0, 2, "text", ZEMarray::of({7}), "oidIsExternal", ZEMset(), "delete", "handleException"});
  ZEMtype object;
  ZEMarray exceptions;
  std::string complaints;
};

TEST_F(Interpreter, MalformedCodeEndsOnlyItsThread) {
  const Operand noLocal = Operand::of(OperandKind::Local, NativeClass::kCells);
  const Operand noVariable = Operand::of(OperandKind::InstanceVariable, NativeClass::kCells);
  const Operand noGlobal = Operand::of(OperandKind::Global, 1);
  const std::pair<Words, std::string> cases[] = {
      {{3}, "unsupported instruction=3\n"},
      {{Jump, 1000}, "unsupported instruction=0\n"},
      {{Store, kA, 0x6000000}, refCode(0x6000000)},
      {{Store, kA, 0x30C0000}, refCode(0x30C0000)},
      {{Store, kA, 0x3800000}, refCode(0x3800000)},
      {{Store, noLocal, kTwo}, refCode(noLocal)},
      {{Store, kA, noVariable}, refCode(noVariable)},
      {{Store, noGlobal, kTwo}, refCode(noGlobal)},
      {{PlusEquals, kTwo, kTwo}, refCode(kTwo)},
      {{Store, Register::ThreadUserInfo, kText}, refCode(Register::ThreadUserInfo)},
      {{InitAsType, Register::ObjectCreator, ZEM_INT32}, refCode(Register::ObjectCreator)},
      {{ElementRefForWrite, kA, kList, kZero}, refCode(kList)},
      {{ElementRef, kVariable, kList, kZero}, refCode(kVariable)},
      {{ElementRef, kA, kList, kZero, Store, kA, kTwo}, refCode(kA)},
      {{ElementRef, kA, kList, kTwo, Store, kA, kTwo, ElementRefForWrite, kA, kB, kTwo}, refCode(kA)},
      {{InitAsType, kA, 9}, "illegal type=9\n"},
      {{ResetIterator, kText}, "cannot iterate over"},
      {{Divide, kA, kTwo, kZero}, "integer division by zero"},
      {{TypeCheck, kText, ZEM_INT32},
       "type check var 67108866 desired type int32 (ui=1), actual is string (i=6) "},
      {{FunctionCall, FunctionName::of(kFunction, 9), kA}, "too many arguments to function, argc=9\n"},
      {{FunctionCall, FunctionName::of(1, 0), kA}, "no QAL2 function name provided: "},
      {{FunctionCall, FunctionName::of(2, 0), kA},
       "no such QAL2 function: \"text\"; a module's own built-in is registered with ZEM_REGISTER_BUILTIN.\n"},
      {{FunctionCall, FunctionName::of(kFunction, 0), kA},
       "argc mismatch for QAL2 function: \"oidIsExternal\".\nargc=0 should be 1\n"},
  };
  for (auto [words, complaint] : cases) {
    SCOPED_TRACE(complaint);
    words.insert(words.end(), {Return, kTwo});
    EXPECT_TRUE(run(words).isNil());
    EXPECT_THAT(complaints, HasSubstr(complaint));
    EXPECT_THAT(complaints, HasSubstr("INTERPRETER ENCOUNTERED ERROR"));
  }
  EXPECT_TRUE(constants[3][0] == 7);
  EXPECT_TRUE(sharedNilValue.isNil());
  EXPECT_TRUE(run({Return, kTwo}) == 2);
}

TEST_F(Interpreter, OddButLegalCodeRuns) {
  const std::pair<Words, ZEMtype> cases[] = {
      {{Jump, 4, 3, 0x6000000, Return, kTwo}, 2},              // bad words that are not reached
      {{Jump, 3, DebugLine, NoOp, Return, kTwo}, 2},           // into the middle of an instruction
      {{Return, kTwo.word | 0xF0000000}, 2},                   // the top bits are ignored
      {{Store, kA, kZero, Add, kA, kTwo, kA, Return, kA}, 4},  // the destination is the right operand
      {{Store, kB, kTwo, Jump, 9, Add, kB, kA, kTwo, Store, kA, kB, Return, kA},
       2},  // into a STORE of a result
      // A loop whose test writes its outcome over the counter.
      {{Store, kA, kZero, LessThan, kA, kA, kTwo, JumpZero, kA, 15, PlusEquals, kA, kTwo, Jump, 3, Return,
        kA},
       0},
      {{InitAsType, kA, ZEM_DOUBLE, UMinus, kA, kTwo, Return, kA}, -2.0},
      {{Equals, kA, constant(99), kB, Return, kA}, 1},  // a missing constant is nil
      {{Store, Operand::of(Register::Argument, 3), kTwo, ElementRef, kA, Register::Argv, kTwo, LogicalNot, kB,
        kA, Return, kB},
       1},
      {{JumpIterator, kA, kText, 6, Return, kZero, Return, kTwo}, 2},
      {{ElementRef, kA, kList, kZero, Return, kA}, 7},  // the element, not the pointer to it
      {{InitAsType,
        kB,
        ZEM_ARRAY,
        Store,
        kGlobal,
        kTwo,
        ElementRefForWrite,
        kA,
        kB,
        kZero,
        FunctionCall,
        FunctionName::of(kFunction, 1),
        kA,
        Register::ThisObject,
        ElementRef,
        kA,
        kB,
        kZero,
        Return,
        kA},
       0},  // a result goes where the destination points, while globals are in use too
      {{Store, kGlobal, kTwo, FunctionCall, FunctionName::of(kFunction, 1), kGlobal, Register::ThisObject,
        LogicalNot, kA, kGlobal, Return, kA},
       1},
  };
  for (const auto& [words, expected] : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "first opcode " << words[0].value << ", " << words.size() << " words");
    const ZEMtype reply = run(words);
    EXPECT_TRUE(reply.type == expected.type && reply == expected);
    EXPECT_EQ(complaints, "");
  }
}

TEST_F(Interpreter, SubscriptOfANonContainerRaisesAndGoesOn) {
  EXPECT_TRUE(run({ElementRef, kA, kText, kZero, ElementRef, kA, kGlobal, kZero, Return, kTwo}) == 2);
  EXPECT_TRUE(ZEMtype(exceptions) ==
              ZEMarray::of({ZEMarray::of({"badType", 6U}), ZEMarray::of({"badType", 0U})}));
}

TEST_F(Interpreter, AReplyThatCameDuringTheSendIsNotAwaited) {
  NativeClass direct("Direct");
  direct.method("answer", replying([](ZEMthread*) { return 5; }), ZEM_INVOKE_DIRECT);
  assemble(subject, "run",
           {SendAndWait, kZero, kTwo, kText, Register::ThisThread, kList, Return, Register::ReplyResult},
           ZEMarray::of({"answer", ZEMset(), environment.create(direct), 0}));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(environment.ask(object, "run") == 5);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("result already returned!\n"));
}

TEST_F(Interpreter, AFrameWhoseObjectItDeletedRunsNoFurther) {
  EXPECT_TRUE(run({CallMethod, kDelete, kNoArguments, Store, kVariable, kText, Return, kTwo}).isNil());
  EXPECT_THAT(complaints, Not(HasSubstr(refCode(kVariable))));
  EXPECT_THAT(complaints, Not(HasSubstr("instance is null")));
}

// A call site that has found a method once finds the one that replaces it.
TEST_F(Interpreter, ACallSiteFollowsTheMethodsAsTheyChange) {
  assemble(subject, "run",
           {InitAsType, kA, ZEM_SET, LogicalOrEquals, kA, kTwo, CallMethod, kText, kA, Return,
            Register::ReplyResult},
           ZEMarray::of({0, 2, "leaf"}));
  subject.method("leaf", replying([](ZEMthread* t) { return argument(t, 0) + 1; }));
  EXPECT_TRUE(environment.ask(object, "run") == 3);
  EXPECT_TRUE(environment.ask(object, "run") == 3);
  subject.method("leaf", replying([](ZEMthread* t) { return argument(t, 0) * 10; }));
  EXPECT_TRUE(environment.ask(object, "run") == 20);
}

/// The trace records of a run, each as its source location and its text.
std::vector<std::string> traceOf(const std::function<void()>& run) {
  qal2_logMask.set(qal2_logMask.get() | kLogTrace);
  ::testing::internal::CaptureStdout();
  run();
  const std::string log = ::testing::internal::GetCapturedStdout();
  qal2_logMask.set(qal2_logMask.get() & ~kLogTrace);

  std::vector<std::string> lines;
  const std::regex line(R"(\S*(\[nofile\]:\d+|text:\d+|\.cpp)\S* +\S*TRACE\S* +(.*)\n)");
  for (std::sregex_iterator match(log.begin(), log.end(), line), end; match != end; ++match) {
    lines.push_back(match->str(1) + ' ' + match->str(2));
  }
  return lines;
}

TEST_F(Interpreter, TraceShowsEachInstructionUnderItsSourceLine) {
  const auto lines = traceOf([this] {
    run({NoOp, DebugFile,    kText, DebugLine,    12, Add,  kVariable, kTwo, kTwo, UMinus, kA,
         kTwo, JumpIterator, kB,    kNoArguments, 17, Exit, JumpZero,  kTwo, 0,    Return, kZero});
  });
  EXPECT_THAT(lines,
              ::testing::ElementsAre(
                  "[nofile]:0 1\t65535\tNO_OP", "[nofile]:0 2\t24\tDEBUG_FILE\t67108866\ttext",
                  "text:12 4\t23\tDEBUG_LINE\t12", ".cpp instance variable, offset=0 type=nil value=nil ",
                  "text:12 6\t65\tADD\tint32 2\tint32 2", ".cpp local variable, offset=0",
                  "text:12 10\t76\tUMINUS\t67108865\tint32 2\tint32 -2", ".cpp local variable, offset=1",
                  "text:12 13\t34\tJUMP_ITERATOR\t17\t1", "text:12 18\t32\tJUMP_ZERO\t0\tint32 2",
                  "text:12 21\t21\tRETURN\t67108864\tresult=int32 0"));
}

TEST_F(Interpreter, TraceNamesEveryKindOfInstruction) {
  const std::string local0 = ".cpp local variable, offset=0", local1 = ".cpp local variable, offset=1";
  const auto lines = traceOf([this] {
    // clang-format off
    run({ObjModified,
         InitAsType, kA, ZEM_INT32,
         Store, kB, kTwo,
         PlusEquals, kB, kTwo,
         LogicalNot, kA, kB,
         TypeCheck, kA, ZEM_INT32,
         ResetIterator, kNoArguments,
         LessThan, kA, kTwo, kZero,
         Jump, 24,
         FunctionCall, FunctionName::of(kFunction, 1), kA, kB,
         Send, kHandler, kNoArguments, Register::ThisObject, constant(99), kZero,
         Exit});
    // clang-format on
  });
  EXPECT_THAT(
      lines,
      ::testing::ElementsAre(
          "[nofile]:0 1\t1\tOBJ_MODIFIED", local0, "[nofile]:0 2\t2\tINIT_AS_TYPE\t33554432\tint32", local1,
          "[nofile]:0 5\t4\tSTORE\t67108865\tint32 2", local1,
          "[nofile]:0 8\t90\tPLUS_EQUALS\t67108865\tint32 2\tint32 2", local0, local1,
          "[nofile]:0 11\t75\tLOGICAL_NOT\t33554433\tint32 4", local0,
          "[nofile]:0 14\t25\tTYPE_CHECK\t33554432\tint32", "[nofile]:0 17\t26\tRESET_ITERATOR\t67108869",
          local0, "[nofile]:0 19\t82\tLESS_THAN\tint32 2\tint32 0", "[nofile]:0 23\t31\tJUMP\t24", local0,
          local1, "[nofile]:0 25\t12\tFUNCTION_CALL\t", "[nofile]:0 29\t14\tSEND\t",
          "[nofile]:0 35\t22\tEXIT"));
}

}  // namespace
}  // namespace orbel::test
