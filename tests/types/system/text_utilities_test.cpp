#include "types/system/text_utilities.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "types/system/sort_values.h"
#include "types/values.h"
#include "types/values/printing.h"

namespace {

using Texts = std::vector<std::string>;

std::string typed(const ZEMtype& value) {
  std::ostringstream out;
  printValue(value, out, 0, ZEM_PRINT_TYPE | ZEM_PRINT_UNQUOTED);
  return out.str();
}

Texts typedElements(const ZEMtype& array) {
  Texts texts;
  for (const auto& element : array.asArray()) texts.push_back(typed(element.value));
  return texts;
}

TEST(Splitting, QuotesAndNumbers) {
  const std::pair<const char*, Texts> cases[] = {
      {" a \t\r\nb ", {"string a", "string b"}},
      {R"(x "y z"w "")", {"string x", "string y z", "string w", "string "}},
      {R"(a"b "c\"d" "open end)", {R"(string a"b)", R"(string c\"d)", "string open end"}},
      {R"(1 2.5 "12")", {"int32 1", "double 2.5", "string 12"}},
      {"", {"int32 0"}},
      {"  ", {}},
  };
  for (const auto& [text, expected] : cases) {
    ZEMtype value = text;
    EXPECT_EQ(ZEMsplitString(value, value.asString(), nullptr, true), std::ssize(expected));
    EXPECT_EQ(typedElements(value), expected) << text;
  }
}

TEST(Splitting, KindZeroClassifiesEachToken) {
  ZEMtype tokens;
  ASSERT_EQ(ZEMtextToValues(tokens, "a\0b,c d,unread", 7, ",", false, 0), 2);
  EXPECT_EQ(tokens[0].asString().kind(), ZEMstringKind::Binary);
  EXPECT_EQ(tokens[1].asString().kind(), ZEMstringKind::Text);
  EXPECT_EQ(tokens[1].asString().view(), "c d");
}

TEST(NumberRecognition, TakesWhatFitsAndLeavesTheRest) {
  const auto recognized = [](const std::string& text, int base = 0) {
    ZEMtype result;
    ZEMstringToNumber(result, ZEMstring(text), base);
    return typed(result);
  };
  const std::pair<const char*, const char*> numbers[] = {{"-7", "int32 -7"},
                                                         {"010", "int32 10"},
                                                         {"0x-1f", "int32 -31"},
                                                         {"4294967295", "int32 -1"},
                                                         {"-2147483648", "int32 -2147483648"},
                                                         {".", "double 0.0"},
                                                         {"-3.25", "double -3.25"}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(recognized(text), expected);
  for (const std::string& text : Texts{"-", "1e5", "0X1F", "1.2.3", "0x1.8", "4294967296", "-2147483649",
                                       "99999999999999999999", std::string(128, '0')}) {
    EXPECT_EQ(recognized(text), "string " + text);
  }
  EXPECT_EQ(recognized("ff", 16), "int32 255");
}

TEST(Case, ChangesAndCompares) {
  const ZEMstring text("hELLO big-world\tx_y");
  EXPECT_EQ(ZEMchangeCase(text, ZEM_LOWER_CASE).view(), "hello big-world\tx_y");
  EXPECT_EQ(ZEMchangeCase(text, ZEM_CAPITALIZE_WORDS).view(), "Hello Big-World\tX_y");
  EXPECT_EQ(ZEMchangeCase(text, 0).view(), "HELLO BIG-WORLD\tX_Y");
  EXPECT_EQ(ZEMcompareIgnoringCase(ZEMstring("ab"), ZEMstring("AB")), 0);
  EXPECT_EQ(ZEMcompareIgnoringCase(ZEMstring("abc"), ZEMstring("AB")), 1);
  EXPECT_EQ(ZEMcompareIgnoringCase(ZEMstring("a"), ZEMstring("_")), 'A' - '_');
}

TEST(Substitution, TheLeftmostAndThenTheLongestKeyWins) {
  ZEMassoc keys;
  keys["ab"] = "1";
  keys["abc"] = "ab";
  keys["bb"] = "3";
  keys["#"] = 7;
  keys[""] = "never";
  const std::pair<const char*, const char*> cases[] = {
      {"abcab.", "ab1."}, {"abbb", "13"}, {"#x#", "x"}, {"", ""}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ZEMsubstituteKeys(ZEMstring(text), keys).view(), expected);
  const ZEMstring untouched("xyz");
  EXPECT_TRUE(ZEMsubstituteKeys(untouched, keys).sharesStorageWith(untouched));
}

TEST(Sorting, GivesTheIndexesOfAnArray) {
  ZEMtype array = ZEMarray::of({3, 1.5});
  array[70] = 2;
  ZEMtype order;
  EXPECT_EQ(ZEMsortValues(order, array, ZEM_SORT_DESCENDING), 3);
  EXPECT_EQ(typedElements(order), (Texts{"uint64 0", "uint64 70", "uint64 1"}));
  ZEMsortValues(array, array, 0);
  EXPECT_EQ(typedElements(array), (Texts{"uint64 1", "uint64 70", "uint64 0"}));
  EXPECT_EQ(ZEMsortValues(order, 5, 0), 0);
  EXPECT_TRUE(order.asArray().empty());
}

TEST(Sorting, GivesTheSlotsOfAnAssoc) {
  ZEMassoc assoc;
  assoc["a"] = "Z";
  assoc["B"] = "y";
  assoc["c"] = "x";
  const std::pair<int, const char*> cases[] = {{0, "acB"},
                                               {ZEM_SORT_IGNORE_CASE, "cBa"},
                                               {ZEM_SORT_BY_KEYS, "Bac"},
                                               {ZEM_SORT_BY_KEYS | ZEM_SORT_IGNORE_CASE, "aBc"}};
  for (const auto& [flags, expected] : cases) {
    ZEMtype order;
    ZEMsortValues(order, assoc, flags);
    std::string keys;
    for (const auto& slot : order.asArray()) keys += assoc->keyAtSlot(slot.value.toNumber<uint32_t>()).view();
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
