#include "zem/net/routes.h"

#include <thread>

#include "support/stderr_of.h"
#include "types/values/ZEMprocessIdentity.h"
#include "zem/net/net_fixture.h"

namespace orbel::test {
namespace {

ZEMoid bornAt(uint32_t origin, uint32_t number = 1) {
  return ZEMoid({number, 1, 2, origin, 8, 9}, ZEMassoc());
}

class Routes : public ::testing::Test {
 protected:
  ~Routes() override { ZEMclearRoutes(); }

  const ZEMoid gateway = oidNumbered(77);
  ZEMtype result;
};

TEST_F(Routes, OneRouteForEachBirthplace) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(stderrOf([&] {
              EXPECT_EQ(ZEMaddRoute(bornAt(7), gateway, 0), 0);
              EXPECT_EQ(ZEMaddRoute(bornAt(7, 2), oidNumbered(78), 0), -1);
            }),
            "No destination for birthplace: (7|8|9)\nRoute already exists for [2:1:2:(7|8|9)]!\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Add route to (7|8|9) rmtRoot=[1:1:2:(7|8|9)] via [77:1:2:(3|4|5)]\n");

  EXPECT_EQ(ZEMfindRoute(bornAt(7, 3)).value()->words(), gateway->words());
  EXPECT_EQ(ZEMremoveRoute(bornAt(7, 4)), 0);
  EXPECT_EQ(ZEMremoveRoute(bornAt(7)), -1);
  EXPECT_FALSE(ZEMfindRoute(bornAt(7)));
}

TEST_F(Routes, NoneLeadsAwayFromThisProcess) {
  const ZEMoriginWords here = processIdentity().originWords();
  const ZEMoid bornHere({1, 1, 2, here[0], here[1], here[2]}, ZEMassoc());
  EXPECT_EQ(stderrOf([&] { EXPECT_EQ(ZEMaddRoute(bornHere, gateway, 0), -1); }),
            "No route to this environment's own birthplace (" + std::to_string(here[0]) + "|" +
                std::to_string(here[1]) + "|" + std::to_string(here[2]) + ")!\n");
  EXPECT_TRUE(stderrOf([&] { EXPECT_FALSE(ZEMfindRoute(bornHere)); }).starts_with("No destination"));
}

TEST_F(Routes, Builtins) {
  for (const uint32_t origin : {1, 256}) {
    addRouteBuiltin(nullptr, result, bornAt(origin), gateway, 0);
    EXPECT_EQ(result.toNumber<int>(), 0);
  }
  listRoutesBuiltin(nullptr, result);
  EXPECT_TRUE(result == ZEMtype(ZEMarray::of({bornAt(256), bornAt(1)}))) << "low bytes sort first";
  getGatewayObject(nullptr, result, bornAt(1));
  EXPECT_TRUE(result == ZEMtype(gateway));
  EXPECT_EQ(stderrOf([&] { getGatewayObject(nullptr, result, 1); }), "");
  EXPECT_TRUE(result.isNil());

  addRouteBuiltin(nullptr, result, bornAt(2), gateway, "0");
  EXPECT_EQ(result.toNumber<int>(), -1);
  removeRouteBuiltin(nullptr, result, bornAt(1), 0);
  EXPECT_EQ(result.toNumber<int>(), -1);
  removeRouteBuiltin(nullptr, result, bornAt(1), gateway);
  EXPECT_EQ(result.toNumber<int>(), 0);
  ZEMclearRoutes();
  listRoutesBuiltin(nullptr, result);
  EXPECT_TRUE(result.asArray().empty());
}

TEST_F(Routes, AFoundGatewayOutlivesItsRoute) {
  ::testing::internal::CaptureStdout();
  stderrOf([] {
    const std::jthread changing([] {
      for (int i = 0; i < 300; ++i) {
        ZEMaddRoute(bornAt(1), oidNumbered(5), 0);
        ZEMremoveRoute(bornAt(1));
      }
    });
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(ZEMfindRoute(bornAt(1)).value_or(oidNumbered(5))->words()[0], 5u);
  });
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace orbel::test
