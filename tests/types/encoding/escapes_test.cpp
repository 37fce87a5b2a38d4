#include <gtest/gtest.h>

#include "types/encoding/ZEMbase64.h"

namespace {

using namespace std::string_view_literals;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

void expectConversions(ZEMstring (*convert)(const ZEMstring&), Cases cases) {
  for (const auto& [input, output] : cases) EXPECT_EQ(convert(ZEMstring(input)).view(), output) << input;
}

TEST(Base64, MatchesTheVectorsOfRfc4648) {
  for (const auto& [bytes, text] : Cases{{"", ""},
                                         {"f", "Zg=="},
                                         {"fo", "Zm8="},
                                         {"foo", "Zm9v"},
                                         {"foob", "Zm9vYg=="},
                                         {"fooba", "Zm9vYmE="},
                                         {"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(ZEMbase64Encode(ZEMstring(bytes), false).view(), text);
    EXPECT_EQ(ZEMbase64Decode(ZEMstring(text)).view(), bytes);
  }
}

TEST(Base64, DecodesUntidyText) {
  expectConversions(ZEMbase64Decode, {{"YW\r\nJ j\xFF", "abc"},
                                      {"YWJjYQ", "abc"},
                                      {"=", ""},
                                      {"QUJDQUJD=", "ABCABC"},
                                      {"YQ==YWI=", "aab"},
                                      {"=AAAY=AA", ""},
                                      {"YQ=Q", "a"}});
  EXPECT_EQ(ZEMbase64Decode(ZEMstring("AAE=")).kind(), ZEMstringKind::Binary);
}

TEST(Hexadecimal, ConvertsBothWays) {
  expectConversions(ZEMhexString, {{"\0\x7F\xFF"sv, "007fff"}});
  expectConversions(ZEMhexDecodeString, {{"7F7fa", "\x7F\x7F"}, {"zz-1", "\0\1"sv}});
  char bytes[] = "..";
  EXPECT_EQ(ZEMhexToBytes("4142", 4, bytes, 1), 1U);
  EXPECT_STREQ(bytes, "A.");
}

TEST(UrlEscapes, ConvertBothWays) {
  expectConversions(ZEMurlEscape,
                    {{"%\" +<>#~{}|\\^[]'\0"sv, "%25%22%20%2b%3c%3e%23%7e%7b%7d%7c%5c%5e%5b%5d%27%00"}});
  expectConversions(
      ZEMurlUnescape,
      {{"a+b%20c%2B", "a b c+"}, {"100%", "100%"}, {"%4", "%4"}, {"%%41", "%A"}, {"%4%41", "%4A"}});
}

TEST(UrlEscapes, KeepTheKindAndShareWhatNeedsNoChange) {
  const ZEMstring plain("a/b?c=\xE9");
  EXPECT_TRUE(ZEMurlEscape(plain).sharesStorageWith(plain));
  EXPECT_TRUE(ZEMurlUnescape(plain).sharesStorageWith(plain));
  EXPECT_EQ(ZEMurlUnescape(ZEMurlEscape(ZEMstring("a b", ZEMstringKind::Binary))).kind(),
            ZEMstringKind::Binary);
}

}  // namespace
