#include "crypto/curve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/curve_keys.h"
#include "crypto/self_checks.h"

namespace {

vlInteger number(std::string_view hex) {
  vlInteger value;
  for (const char digit : hex) {
    vlShortLshift(value, 4);
    vlAdd(value, {1, {static_cast<uint16_t>(std::stoi(std::string(1, digit), nullptr, 16))}});
  }
  value.trim();
  return value;
}

template <typename Print, typename Value>
std::string printed(Print print, const Value& value) {
  testing::internal::CaptureStdout();
  print(stdout, "v", value);
  return testing::internal::GetCapturedStdout();
}

TEST(LongInteger, CarriesAndBorrowsCrossWords) {
  vlInteger value = number("ffffffff");
  vlAdd(value, number("1"));
  EXPECT_EQ(printed(vlPrint, value), "v000100000000\n");
  EXPECT_EQ(vlNumBits(value), 33);
  vlSubtract(value, number("1"));
  EXPECT_EQ(printed(vlPrint, value), "vffffffff\n");
  EXPECT_EQ(vlShortMultiply(value, value, 0xffff), 0);
  EXPECT_EQ(printed(vlPrint, value), "vfffeffff0001\n");
}

TEST(LongInteger, ZeroHasTwoForms) {
  vlInteger zero;
  vlShortSet(zero, 0);
  EXPECT_FALSE(vlEqual(zero, {}));
  EXPECT_EQ(vlNumBits(zero), 0);
}

TEST(LongInteger, MultiplicationNeedsASpareWord) {
  vlInteger value = number(std::string(68, 'f'));
  ASSERT_EQ(vlShortMultiply(value, value, 3), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vlShortMultiply(value, value, 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: not enough room for multiplication\nq[0] = 18, VL_UNITS=17\n");
}

// The answers are Python's.
TEST(LongInteger, ModularArithmetic) {
  vlInteger value = number(std::string(68, 'f'));
  vlRemainder(value, curvePrimeOrder);
  EXPECT_TRUE(vlEqual(value, number("1026dd85081b82314691ced98eeca7bb72148854457a96191ec3900a3cd30")));
  value = curvePrimeOrder;
  vlRemainder(value, curvePrimeOrder);
  EXPECT_EQ(value.length, 0);
  vlMulMod(value, number(std::string(60, 'f')),
           number("123456789abcdef0123456789abcdef0123456789abcdef0fedcba987654"), curvePrimeOrder);
  EXPECT_TRUE(vlEqual(value, number("98159a94eb912e5704c0c32c7c88d3c84dfd8cce00ff578e8d0d835332b0")));
}

class Curve : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gfInit(), 0); }
  void TearDown() override { gfFinish(); }

  static curvePoint times(const vlInteger& k, curvePoint point = curveBasePoint) {
    curveMultiply(point, k);
    return point;
  }
};

TEST_F(Curve, FieldReducesByBothModuli) {
  gfElement high{.length = 17};
  high.coefficients[16] = 0x4000;
  gfElement product;
  gfMultiply(product, high, {2, {0, 2}});
  EXPECT_EQ(printed(gfPrint, product), "v = 0003x^3 + 0003\n");
  EXPECT_EQ(printed(gfPrint, gfElement{2, {0, 0xAB}}), "v = 00ABx\n");
  EXPECT_EQ(printed(gfPrint, gfElement{}), "v = 0\n");
  EXPECT_EQ(printed(curvePrint, curvePoint{{2, {1, 0xAB}}, {1, {7}}}), "v = ( 2:00AB 1:0001 , 1:0007 )\n");
}

TEST_F(Curve, FieldRefusesWhatHasNoAnswer) {
  gfElement result;
  EXPECT_EQ(gfInvert(result, {}), 1);
  EXPECT_EQ(gfQuadSolve(result, gfElement::constant(1)), 1);
}

TEST_F(Curve, SelfChecksPass) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(vlSelfCheck(100), 0);
  EXPECT_EQ(gfSelfCheck(50), 0);
  EXPECT_EQ(curveSelfCheck(5), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::MatchesRegex("Executing 100 vlong self tests... done, elapsed time = [0-9.]+ s.\n"
                                    "Executing 50 field self tests... done, elapsed time = [0-9.]+ s.\n"
                                    "Executing 5 curve self tests... done, scalar multiplication time: "
                                    "[0-9.]+ s/op.\n"));
}

TEST_F(Curve, BasePointHasItsOrder) {
  EXPECT_TRUE(curveCheck(curveBasePoint));
  EXPECT_TRUE(times(curvePrimeOrder).isIdentity());
  EXPECT_TRUE(times({}).isIdentity());
  EXPECT_TRUE(curveEqual(times(number("1")), curveBasePoint));

  vlInteger oneLess = curvePrimeOrder;
  vlSubtract(oneLess, number("1"));
  curvePoint negated = curveBasePoint;
  curveNegate(negated);
  EXPECT_TRUE(curveEqual(times(oneLess), negated));
}

TEST_F(Curve, PointsWithZeroX) {
  curvePoint point;
  vlInteger packed;
  ASSERT_TRUE(curveUnpack(point, {}));
  EXPECT_TRUE(point.isIdentity());
  curvePack(point, packed);
  EXPECT_EQ(packed.length, 0);

  ASSERT_TRUE(curveUnpack(point, number("1")));
  EXPECT_TRUE(curveCheck(point));
  curvePack(point, packed);
  EXPECT_TRUE(vlEqual(packed, number("1")));
  curveDouble(point);
  EXPECT_TRUE(point.isIdentity());
}

TEST_F(Curve, UnpackingRefusesWhatIsNoPoint) {
  curvePoint point;
  EXPECT_FALSE(curveUnpack(point, number("1" + std::string(64, '0'))));
  int refused = 0;
  for (uint16_t k = 2; k < 66; ++k) {
    const bool exists = curveUnpack(point, {1, {k}});
    EXPECT_EQ(exists, curveCheck(point));
    refused += !exists;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(Curve, SignatureBindsDigestAndKey) {
  const vlInteger privateValue = number("c0ffee0123456789abcdef0123456789abcdef0123456789abcdef");
  const vlInteger digest = number("a9993e364706816aba3e25717850c26c9cd0d89d");
  vlInteger publicKey, otherKey;
  curveMakePublicKey(publicKey, privateValue);
  curveMakePublicKey(otherKey, digest);
  for (const vlInteger& k : {number("5eed"), number(std::string(60, 'f'))}) {
    curveSignature signature;
    curveSign(privateValue, k, digest, signature);
    EXPECT_TRUE(curveVerify(publicKey, digest, signature));
    EXPECT_FALSE(curveVerify(publicKey, number("a9993e"), signature));
    EXPECT_FALSE(curveVerify(otherKey, digest, signature));
  }
}

}  // namespace
