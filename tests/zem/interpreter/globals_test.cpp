// Methods of many objects that share their globals, on several kernel threads at once.
#include <gtest/gtest.h>

#include "support/assembled_method.h"
#include "types/operators/comparison.h"

namespace orbel::test {
namespace {

using enum Opcode;

constexpr Operand constant(uint16_t index) { return Operand::of(OperandKind::Constant, index); }

constexpr Operand kCount = Operand::of(OperandKind::Local, 0);
constexpr Operand kGoingOn = Operand::of(OperandKind::Local, 1);
constexpr Operand kShared = Operand::of(OperandKind::Global, 0);
constexpr Operand kText = constant(0), kOne = constant(1), kRounds = constant(2);
constexpr uint16_t kYield = 3;

TEST(Globals, StoresOfKernelThreadsDoNotMix) {
  constexpr int kObjects = 8;
  Environment environment(4, 1);
  NativeClass writer("Writer");
  // Each round stores a new string in the global, appends to it, and gives up the slice.
  // clang-format off
  const ZEMinvocationData& method = assemble(writer, "run", {
      InitAsType, kCount, ZEM_INT32,
      Store, kShared, kText,
      PlusEquals, kShared, kText,
      FunctionCall, FunctionName::of(kYield, 0), kGoingOn,
      PlusEquals, kCount, kOne,
      LessThan, kGoingOn, kCount, kRounds,
      JumpNotZero, kGoingOn, 3,
      Exit}, ZEMarray::of({"text", 1, 300, "yieldSlice"}));
  // clang-format on
  for (int i = 0; i < kObjects; ++i) ASSERT_EQ(environment.send(environment.create(writer), "run"), 0);
  environment.run();
  EXPECT_TRUE(method.globals[0] == "texttext");
}

}  // namespace
}  // namespace orbel::test
