#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "support/hex.h"
#include "support/value_testing.h"
#include "types/encoding/ZEMcompress.h"
#include "types/encoding/encodeVer1.h"
#include "types/encoding/sample_value.h"
#include "types/values/oid_representations.h"

namespace {

using orbel::test::fixed;
using orbel::test::fromHex;
using orbel::test::sampleValue;
using orbel::test::toHex;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const std::string kOidHead = "05" + std::string(48, '1');

class Encoding : public testing::Test {
 protected:
  Encoding() {
    ZEMregisterEncodings();
    // From here on, an operation on the wrong kinds would abort.
    runtimeInitialized = 1;
  }
};

/// Without the version word; empty when the value has no form.
std::string encoded(const ZEMtype& value) {
  const auto bytes = orbel::encodeToString(value, kPlainEncoding);
  return bytes ? std::string(bytes->view().substr(4)) : "";
}

/// A value must use up the bytes, and a failure none.
std::unique_ptr<ZEMtype> decoded(std::string_view bytes) {
  uint64_t position = 0;
  auto value = ZEMdecodeValue(ZEMstring(bytes), position, kPlainEncoding);
  EXPECT_EQ(position, value ? bytes.size() : 0);
  return value;
}

ZEMtype ofTag(uint32_t tag) {
  ZEMtype value;
  value.type = tag;
  return value;
}

std::string repeated(const std::string& piece, int count) {
  std::string result;
  while (count-- > 0) result += piece;
  return result;
}

TEST_F(Encoding, WritesTheDocumentedBytes) {
  ZEMtype target = 5;
  ZEMassoc assoc;
  assoc["a"] = 1;
  ZEMarray sparse;
  sparse[5] = ZEMtype();
  sparse[0] = uint8_t{7};
  const struct {
    ZEMtype value;
    std::string bytes;
    uint32_t kindReadBack;
  } cases[] = {
      {ZEMtype(), "00", ZEM_NIL},
      {ZEMtype::pointerTo(target), "0d", ZEM_NIL},
      {5, "0100000005", ZEM_INT32},
      {int64_t{2147483647}, "017fffffff", ZEM_INT32},
      {int64_t{3000000000}, "0200000000b2d05e00", ZEM_INT64},
      {int64_t{-1}, "02ffffffffffffffff", ZEM_INT64},
      {uint64_t{4294967295}, "11ffffffff", ZEM_UINT32},
      {uint64_t{4294967296}, "120000000100000000", ZEM_UINT64},
      {uint16_t{258}, "1300000102", ZEM_UINT16},
      {1.5F, "03312e3520", ZEM_FLOAT},
      {"ab", "0601000000026162", ZEM_STRING},
      {ZEMstring(), "060000000000", ZEM_STRING},
      {sparse, "07000000020000000014000000070000000500", ZEM_ARRAY},
      {assoc, "0800000001060100000001610100000001", ZEM_ASSOC},
      {ZEMset::of({1, 1}), "0a0000000201000000010100000001", ZEM_SET},
      {ZEMnlm(new ZEMnlmStorage), "0700000000", ZEM_ARRAY},
  };
  for (const auto& [value, bytes, kindReadBack] : cases) {
    EXPECT_EQ(toHex(encoded(value)), bytes);
    const auto back = decoded(fromHex(bytes));
    ASSERT_TRUE(back) << bytes;
    EXPECT_EQ(back->type, kindReadBack) << bytes;
    EXPECT_EQ(toHex(encoded(*back)), value.isPointer() ? "00" : bytes);
  }
}

TEST_F(Encoding, RoundTripsEveryKindInBothVersions) {
  const ZEMtype sample = sampleValue();
  for (const uint32_t version : {kPlainEncoding, kCompressedEncoding}) {
    ZEMencodeList list(version);
    ASSERT_EQ(ZEMencodeValue(sample, list), 0);
    ASSERT_EQ(ZEMencodeValue("next", list), 0);
    const ZEMstring bytes = ZEMflattenEncoding(list, true).value();
    uint64_t position = 0;
    EXPECT_EQ(*ZEMdecodeValue(bytes, position, kReadVersionWord), sample);
    EXPECT_EQ(*ZEMdecodeValue(bytes, position, version), ZEMtype("next"));
    EXPECT_EQ(position, list.totalLength() + 4);
    ZEMfreeEncoding(list);
    EXPECT_FALSE(ZEMflattenEncoding(list, true));
  }
}

TEST_F(Encoding, FormsOfOidsAndMessagesStandAlone) {
  const ZEMtype sample = sampleValue();
  const ZEMoidStorage& oid = *sample["oid"].asOID();
  EXPECT_EQ(oid.representation().encodeOID(ZEMencodeList(kPlainEncoding))->view(), encoded(sample["oid"]));
  EXPECT_EQ(encodeNLM(*sample["message"].asNLM())->view(), encoded(sample["message"]));

  const ZEMstring compressed = encodeOIDForm(oid.words(), oid.attributes(), kCompressedEncoding).value();
  uint64_t position = 0;
  EXPECT_EQ(ZEMdecodeOID(kCompressedEncoding, compressed, position).value().storage(), &oid);
  EXPECT_EQ(position, compressed.length());
}

TEST_F(Encoding, NumbersTravelAsSixDigitsOnlyWhenThatIsExact) {
  const std::string digits = repeated("123456789", 20);
  const std::pair<ZEMtype, std::string> cases[] = {
      {0.1F, "0.1"},
      {3.1415927F, "3.1415927"},
      {1e10, "1e+10"},
      {100000.0, "100000"},
      {-0.0, "-0"},
      {123456789.0, "123456789"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {DBL_TRUE_MIN, "4.94066e-324"},
      {-HUGE_VAL, "-inf"},
      {fixed("0"), "0"},
      {fixed("1E10"), "1e+10"},
      {fixed("-12345.678"), "-12345.678"},
      {fixed("1234567"), "1234567"},
      {fixed("1.234567E-200"), "1.234567E-200"},
      {fixed((digits + ".5").c_str()), digits + ".5"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(encoded(number).substr(1), text + " ");
    EXPECT_EQ(*decoded(encoded(number)), number) << text;
  }
  EXPECT_TRUE(std::isnan(decoded(encoded(NAN))->value.f));
}

TEST_F(Encoding, EveryFixedNumberTravelsExactly) {
  const std::string thirds = "-0." + std::string(600, '3');
  const std::pair<ZEMtype, std::string> cases[] = {
      {fixed("1E450"), "1E+450"},
      {fixed("-2.5E-400"), "-2.5E-400"},
      {fixed("1E1342177280"), "1E+1342177280"},
      {fixed(thirds.c_str()), thirds},
      {fixed(("1" + std::string(600, '0') + ".5").c_str()), "1" + std::string(600, '0') + ".5"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(encoded(number).substr(1), text + " ");
    EXPECT_EQ(*decoded(encoded(number)), number) << text;
  }
}

TEST_F(Encoding, FloatingNumbersKeepEveryBit) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t bits = random();
    const auto wide = std::bit_cast<double>(bits);
    const auto narrow = std::bit_cast<float>(static_cast<uint32_t>(bits));
    EXPECT_TRUE(std::isnan(wide) || decoded(encoded(wide))->value.df == wide) << bits;
    EXPECT_TRUE(std::isnan(narrow) || decoded(encoded(narrow))->value.f == narrow) << bits;
  }
}

TEST_F(Encoding, ReadsAFixedNumberAsItsTextSaysWhateverItsExponent) {
  const std::pair<std::string, ZEMtype> cases[] = {
      {"1e-400 ", fixed("1E-400")},   {"1e-2000000000 ", fixed("1E-2000000000")},
      {"+12.50e+3 ", fixed("12500")}, {"0x10 ", fixed("16")},
      {"12abc ", fixed("12")},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(*decoded("\x0C" + text), number) << text;
  for (const char* text : {"-1E-2147483648 ", "-1E-2147483649 ", "9.99E+2147483646 "}) {
    EXPECT_EQ(encoded(*decoded(std::string("\x0C") + text)), std::string("\x0C") + text);
  }
  // What no fixed number holds fails the decoding, within a container too.
  const std::string inArray = encoded(ZEMarray::of({fixed("5")}));
  const size_t place = inArray.find(
      "\x0C"
      "5 ");
  ASSERT_NE(place, std::string::npos);
  for (const char* text : {"1e99999999999 ", "1E+2147483647 ", "1E99999999999999 ", "-1E-2147483650 ",
                           "1E-99999999999999999999 ", "NaN ", "inf ", "-infinity ", "0x1p99999 ", " "}) {
    CaptureStderr();
    EXPECT_FALSE(decoded(std::string("\x0C") + text)) << text;
    EXPECT_FALSE(decoded(inArray.substr(0, place) + "\x0C" + text + inArray.substr(place + 3))) << text;
    GetCapturedStderr();
  }
}

TEST_F(Encoding, AFailedValueLeavesTheListAsItWas) {
  ZEMarray farIndex;
  farIndex[uint64_t{1} << 32] = 1;
  ZEMarray badTag;
  badTag[0].replace(ofTag(ZEM_ANY));
  ZEMassoc badAttributes;
  badAttributes["user"] = farIndex;
  const ZEMtype failures[] = {farIndex, badTag, ZEMoid(ZEMoidWords{}, badAttributes),
                              ZEMnlm("$1", {farIndex}, nullptr)};
  const std::string longText(1000, 'x');
  for (const uint32_t version : {kPlainEncoding, kCompressedEncoding}) {
    ZEMencodeList list(version);
    ASSERT_EQ(ZEMencodeValue(longText, list), 0);
    const ZEMstring before = ZEMflattenEncoding(list, false).value();
    for (const ZEMtype& failure : failures)
      EXPECT_EQ(ZEMencodeValue(ZEMset::of({longText, failure}), list), -1);
    EXPECT_EQ(ZEMflattenEncoding(list, false), before);
  }
}

TEST_F(Encoding, SharesLongStringsWithoutSeeingLaterChanges) {
  const std::string longText(1000, 'x');
  ZEMtype string = longText;
  ZEMencodeList list(kPlainEncoding);
  ASSERT_EQ(ZEMencodeValue(string, list), 0);
  EXPECT_EQ(string.asString()->referenceCount(), 2);
  string.asString() += ZEMstring("y");
  EXPECT_EQ(ZEMflattenEncoding(list, false)->view(), fromHex("0601000003e8") + longText);
}

TEST_F(Encoding, ReportsUnknownVersionsAndTags) {
  CaptureStderr();
  EXPECT_FALSE(orbel::encodeToString(5, 3));
  EXPECT_FALSE(orbel::encodeToString(ofTag(ZEM_ANY), kCompressedEncoding));
  EXPECT_FALSE(orbel::encodeToString(ofTag(9), kPlainEncoding));
  EXPECT_FALSE(orbel::decodeFromString(ZEMstring(fromHex("0000000141"))));
  EXPECT_FALSE(decoded("\t"));
  EXPECT_EQ(GetCapturedStderr(),
            "Can't locate encode function for version=3, type=1\n"
            "Can't locate encode function for version=2, type=14\n"
            "encodeVersion1() can't handle encode of type=9 typeName=\"UNKNOWN_TYPE(9)\"...\n"
            "Can't locate decode function for version=1, type=A offset=4\n"
            "decodeVersion1() can't handle decode of type=\t typeName=\"UNKNOWN_TYPE(9)\"...\n");
}

TEST_F(Encoding, ListsEachVersionOnceLatestFirst) {
  ZEMregisterEncodings();
  ZEMarray versions = ZEMarray::of({"a", "b", "c"});
  EXPECT_EQ(ZEMlistEncodingVersions(versions), 2U);
  EXPECT_EQ(encoded(versions), encoded(ZEMarray::of({2U, 1U, "c"})));
}

TEST_F(Encoding, MalformedBytesGiveNullSilently) {
  const std::string cases[] = {
      "",
      fromHex("0601ffffffff61"),
      fromHex("07ffffffff0000000000"),
      fromHex("0affffffff00"),
      fromHex("08000000010100000001"
              "00"),
      fromHex("0800000001"
              "00"
              "00"),
      "\4"
      "1.5",
      "\4"
      "x ",
      "\4" + std::string(512, '1') + " ",
      "\x0B" + encoded(ZEMarray()),
      "\x0B" + encoded(ZEMarray::of({ZEMarray::of({1, "id", "domain"}), ZEMarray(), ZEMarray()})),
      "\x0B" + encoded(ZEMarray::of({ZEMarray::of({"text", "id", "domain"}), ZEMarray(), ZEMset()})),
  };
  CaptureStderr();
  for (const std::string& bytes : cases) EXPECT_FALSE(decoded(bytes)) << toHex(bytes);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Encoding, ACompleteFormWithOtherContentIsNil) {
  EXPECT_EQ(*decoded(fromHex("0a00000003" + kOidHead +
                             "0100000001"
                             "0b00"
                             "0100000009")),
            ZEMtype(ZEMset::of({ZEMtype(), ZEMtype(), 9})));
}

TEST_F(Encoding, SurvivesEveryTruncationAndByteChange) {
  CaptureStderr();
  for (const uint32_t version : {kPlainEncoding, kCompressedEncoding}) {
    const std::string bytes(orbel::encodeToString(sampleValue(), version)->view());
    for (size_t at = 0; at < bytes.size(); ++at) {
      EXPECT_FALSE(orbel::decodeFromString(ZEMstring(bytes.substr(0, at)))) << at;
      std::string changed = bytes;
      for (int byte = 0; byte < 256; byte += byte <= int{ZEM_UINT8} ? 1 : 13) {
        changed[at] = static_cast<char>(byte);
        orbel::decodeFromString(ZEMstring(changed));
      }
    }
  }
  GetCapturedStderr();
}

TEST_F(Encoding, LimitsNestingAlikeInBothDirections) {
  const auto inSet = [](const ZEMtype& inner) -> ZEMtype { return ZEMset::of({inner}); };
  const auto inOid = [](const ZEMtype& inner) -> ZEMtype {
    ZEMassoc attributes;
    attributes["a"] = inner;
    return ZEMoid(ZEMoidWords{}, attributes);
  };
  const auto inMessage = [](const ZEMtype& inner) -> ZEMtype { return ZEMnlm("", {inner}, nullptr); };
  const std::pair<ZEMtype (*)(const ZEMtype&), int> wrappers[] = {{inSet, 1}, {inOid, 2}, {inMessage, 3}};
  CaptureStderr();
  for (const auto& [wrap, levels] : wrappers) {
    ZEMtype deepest = 1;
    for (int i = 0; i < kMaxNesting / levels; ++i) deepest = wrap(deepest);
    for (int i = 0; i < kMaxNesting % levels; ++i) deepest = inSet(deepest);
    EXPECT_TRUE(decoded(encoded(deepest))) << levels;
    EXPECT_EQ(encoded(inSet(deepest)), "") << levels;
    EXPECT_FALSE(decoded(fromHex("0a00000001") + encoded(deepest))) << levels;
  }
  for (const std::string& opening : {fromHex("0a00000001"), fromHex(kOidHead), fromHex("0b")}) {
    EXPECT_FALSE(decoded(repeated(opening, 1'000'000) + '\0'));
  }
  GetCapturedStderr();
}

TEST_F(Encoding, CompressionKeepsTheKind) {
  for (const auto kind :
       {ZEMstringKind::None, ZEMstringKind::Text, ZEMstringKind::Binary, ZEMstringKind::Wide}) {
    for (const size_t length : {0, 1'000'000}) {
      const ZEMstring string(new ZEMstringStorage(std::string(length, 'a'), kind));
      const ZEMstring back = ZEMuncompressString(ZEMcompressString(string).value()).value();
      EXPECT_TRUE(back == string);
      EXPECT_EQ(back.kind(), kind);
    }
  }
}

TEST_F(Encoding, RefusesCompressedFormsThatClaimTooMuchOrNest) {
  const ZEMstring form = orbel::encodeToString(5, kCompressedEncoding).value();
  const std::string block(form.view().substr(9));
  const std::string refused[] = {"\xFF" + block.substr(1), std::string(ZEMcompressString(form)->view()),
                                 "short"};
  for (const std::string& content : refused) {
    std::string bytes = "\1";
    orbel::appendNumber(bytes, static_cast<uint32_t>(content.size()));
    uint64_t position = 0;
    EXPECT_FALSE(ZEMdecodeValue(ZEMstring(bytes + content), position, kCompressedEncoding));
    EXPECT_EQ(position, 5 + content.size());
  }
}

}  // namespace
