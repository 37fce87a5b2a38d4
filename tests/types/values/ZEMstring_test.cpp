#include "types/values/ZEMstring.h"

#include <gtest/gtest.h>

#include "support/value_testing.h"

namespace orbel::test {
namespace {

using enum ZEMstringKind;
using namespace std::string_view_literals;

constexpr size_t kMeasure = ZEMstring::kMeasure;

TEST(String, ConstructorsChooseAKindWhenGivenNone) {
  EXPECT_EQ(ZEMstringStorage("ab", None).kind(), None);
  EXPECT_EQ(ZEMstringStorage("ab", kMeasure, None).kind(), Text);
  EXPECT_EQ(ZEMstringStorage("ab", 2, None).kind(), Binary);
  EXPECT_EQ(ZEMstringStorage(ZEMstringInROM("ab"), kMeasure, None).kind(), Text);
  EXPECT_EQ(ZEMstringStorage(ZEMstringInROM("ab"), 2, None).kind(), None);
  EXPECT_EQ(ZEMstringStorage(1, None).kind(), Text);
  EXPECT_EQ(ZEMstringStorage(2, None).kind(), Binary);
}

TEST(String, TheUnsetStringIsEmptyButReadsAsANotice) {
  ZEMstring unset = ZEMstring::unset();
  EXPECT_STREQ(unset.c_str(), "[STRING NOT SET]");
  EXPECT_TRUE(unset == ZEMstring(""));

  const CounterRise copies("totalStringDeepCopies");
  EXPECT_STREQ(unset.makeUnique().c_str(), "");
  EXPECT_EQ(unset.kind(), None);
  EXPECT_EQ(copies(), 1U);
}

TEST(String, BorrowedTextIsCopiedBeforeAnyChange) {
  static constexpr char kConstant[] = "constant";
  const auto borrow = [] { return ZEMshareConstant(ZEMstringInROM(kConstant), 8).asString(); };
  EXPECT_EQ(borrow().data(), &kConstant[0]);

  ZEMstring cut = borrow(), written = borrow(), extended = borrow();
  cut->resize(3);
  written->writableData()[0] = 'C';
  extended += "s";
  EXPECT_STREQ(cut.c_str(), "con");
  EXPECT_STREQ(written.c_str(), "Constant");
  EXPECT_STREQ(extended.c_str(), "constants");

  const std::string huge(ZEMstringStorage::kMaxBorrowedLength + 1, 'x');
  EXPECT_FALSE(ZEMstringStorage(ZEMstringInROM(huge.c_str()), huge.size(), Text).isBorrowed());
}

TEST(String, ComparesUnsignedBytesAndIgnoresTheKind) {
  EXPECT_TRUE(ZEMstring("abc", Text) == ZEMstring("abc", Binary));
  EXPECT_TRUE(ZEMstring("ab") < ZEMstring("abc"));
  EXPECT_TRUE(ZEMstring("\xE9") > ZEMstring("A"));
  EXPECT_TRUE(ZEMstring("ab\0c"sv) != ZEMstring("ab"));
  EXPECT_TRUE(ZEMstring("ab\0c"sv) == "ab");
}

TEST(String, Searches) {
  const ZEMstring text("abcabc");
  EXPECT_EQ(text.find("c"), 2);
  EXPECT_EQ(text.find(ZEMstring("c"), 3), 5);
  EXPECT_EQ(text.find(""), -1);
  EXPECT_EQ(text.find("c", 1, ~size_t{0}), -1);
  EXPECT_EQ(text.rfind("abc"), 3);
  EXPECT_EQ(text.rfind(ZEMstring("abc"), 5), 0);
  EXPECT_EQ(text.rfind(ZEMstring("abc"), 2), -1);
  EXPECT_EQ(text.rfind(""), -1);
  EXPECT_EQ(findBytes("aa\0ab", 5, "\0a", 2), 2);
}

TEST(String, SubstringsAreClippedAndBinaryOnesClassifiedAnew) {
  const ZEMstring hello("hello", Wide);
  EXPECT_EQ(hello.substring(2, 10).view(), "llo");
  EXPECT_EQ(hello.substring(2, 10).kind(), Wide);
  EXPECT_TRUE(hello.substring(0, 5).sharesStorageWith(hello));
  EXPECT_EQ(hello.substring(7, 1).view(), "");
  EXPECT_EQ(hello.substring(7, 1).kind(), Text);

  const ZEMstring binary("\t\xC3\xA9\x7F", Binary);
  EXPECT_EQ(binary.substring(0, 3).kind(), Text);
  EXPECT_EQ(binary.substring(1).kind(), Binary);
}

TEST(String, WalksUtf8UpToACutSequence) {
  const ZEMstring text(
      "\xC3\xA9"
      "a"
      "\xE2\x82");
  EXPECT_EQ(text.characterCount(), 3U);
  EXPECT_EQ(text.characterAt(0), 0xC3A9U);
  EXPECT_EQ(text.characterAt(1), 0x61U);
  EXPECT_EQ(text.characterAt(2), 0xE282U);
  EXPECT_EQ(text.characterAt(3), 0U);
  EXPECT_EQ(text.substringByCharacters(1, 2).value().view(), "a\xE2\x82");
  EXPECT_EQ(text.substringByCharacters(3, 0).value().view(), "");
  EXPECT_FALSE(text.substringByCharacters(1, 5).has_value());
  EXPECT_FALSE(text.substringByCharacters(4, 0).has_value());
}

TEST(String, ReversesAndFilters) {
  EXPECT_EQ(ZEMstring("abc").reverse().view(), "cba");
  EXPECT_EQ(ZEMstring("a\x01 \xE9\nb", Binary).printableOnly().view(), "a \nb");
}

TEST(String, JoiningCombinesKindsAndLeavesSharersAlone) {
  const ZEMstring text("ab");
  EXPECT_EQ(text.concat(ZEMstring("c", Wide)).kind(), Text | Wide);
  EXPECT_TRUE(ZEMstring().concat(text).sharesStorageWith(text));

  ZEMstring grown = text;
  grown += ZEMstring("c", Binary);
  const ZEMstringStorage* own = grown.storage();
  for (int i = 0; i < 3; ++i) grown += grown;
  EXPECT_EQ(text.view(), "ab");
  EXPECT_EQ(grown.view(), "abcabcabcabcabcabcabcabc");
  EXPECT_EQ(grown.kind(), Binary);
  EXPECT_EQ(grown.storage(), own);

  ZEMstring kindless;
  EXPECT_EQ((kindless += ZEMstring("xy", None)).kind(), Binary);
}

}  // namespace
}  // namespace orbel::test
