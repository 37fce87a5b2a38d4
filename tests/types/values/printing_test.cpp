#include "types/values/printing.h"

#include <gmock/gmock.h>

#include <sstream>

#include "decimal/decimal.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMnlm.h"
#include "types/values/sample_object.h"
#include "utils/logging/log.h"

namespace {

using namespace std::string_literals;
using orbel::test::aclFor;
using orbel::test::SampleObject;
using testing::EndsWith;

std::string printed(const ZEMtype& value, uint8_t flags, int32_t indent = 0) {
  std::ostringstream out;
  printValue(value, out, indent, flags);
  return out.str();
}

/// The whole line that reaches standard error.
std::string logged(const ZEMtype& value, uint8_t flags) {
  testing::internal::CaptureStderr();
  const auto record = std::make_unique<LogMessageRecord>(*stderrLogManager, kLogError, ORBEL_LOG_SITE);
  appendValueToLog(value, *record, 0, flags).writeLine();
  return testing::internal::GetCapturedStderr();
}

struct Case {
  ZEMtype value;
  uint8_t flags;
  std::string text;
};

void expectTexts(std::initializer_list<Case> cases) {
  for (const auto& [value, flags, text] : cases) {
    EXPECT_EQ(printed(value, flags), text);
    EXPECT_THAT(logged(value, flags), EndsWith("ERROR " + text + "\n"));
  }
}

TEST(Printing, ShowsEachKindAlikeOnAStreamAndInALog) {
  ZEMtype five = 5;
  ZEMtype any;
  any.type = ZEM_ANY;
  const ZEMstring binary("A\nB\0\xFF"s, ZEMstringKind::Binary);
  expectTexts({
      {ZEMtype(), 0, "nil"},
      {ZEMtype(), ZEM_PRINT_TYPE, "nil "},
      {INT64_MIN, ZEM_PRINT_TYPE, "int64 -9223372036854775808"},
      {UINT64_MAX, 0, "18446744073709551615"},
      {uint8_t{200}, ZEM_PRINT_INDENTED, "200\n"},
      {2.0F, 0, "2.0"},
      {2.0 / 3, 0, "0.666666"},
      {1e-7, 0, "0.0"},
      {ZEMfixed(new ZEMfixedStorage("1E300")), 0, "1" + std::string(300, '0') + ".0"},
      {"100%d\0hidden"s, ZEM_PRINT_BINARY, "\"100%d\""},
      {ZEMstring(), ZEM_PRINT_UNQUOTED, "[STRING NOT SET]"},
      {binary, 0, "\"[binary data]\""},
      {binary, ZEM_PRINT_BINARY | ZEM_PRINT_UNQUOTED, "A\\12B\\0\\377"},
      {ZEMstring(new ZEMstringStorage(ZEMstringInROM("rom"), 3, ZEMstringKind::Binary)), 0, "\"rom\""},
      {ZEMstring("w", ZEMstringKind::Wide), 0, "[WIDESTRING]"},
      {ZEMoid({7, 1, 4242, 1000, 77, 5}, ZEMassoc()), 0, "[7:1:4242:(1000|77|5)]"},
      {ZEMtype::pointerTo(five), ZEM_PRINT_TYPE | ZEM_PRINT_INDENTED, "pointer -> int32 5\n"},
      {std::move(any), 0, "UnsupportedType(14)"},
  });
  EXPECT_EQ(printed(5, ZEM_PRINT_INDENTED, 2), "    5\n");
}

TEST(Printing, LaysOutContainers) {
  const ZEMtype nested = ZEMset::of({"5%", ZEMarray::of({aclFor("%s")})});
  expectTexts({
      {ZEMarray(), 0, "{ }"},
      {ZEMarray::of({1, 2}), 0, "{   [0] = 1  [1] = 2}"},
      {aclFor("a"), 0, "{   [\"a\"] = 1}"},
      {ZEMarray::of({ZEMarray(), ZEMassoc()}), 0, "{   [0] = { }  [1] = {     }}"},
      {ZEMset::of({"a", "b"}), ZEM_PRINT_UNQUOTED, "{ a, b}"},
      {ZEMset::of({"a", "b"}), ZEM_PRINT_UNQUOTED | ZEM_PRINT_QUOTE_ELEMENTS, "{ \"a\", \"b\"}"},
      {ZEMarray::of({ZEMarray::of({1})}), ZEM_PRINT_INDENTED, "{\n  [0] = {\n      [0] = 1\n    }\n}\n"},
      {nested, ZEM_PRINT_DUMP,
       "set {\n"
       "  string \"5%\"\n"
       "  array {\n"
       "    [0] = assoc {\n"
       "        [\"%s\"] = int32 1\n"
       "      }\n"
       "  }\n"
       "}\n"},
  });
}

TEST(Printing, FillsThePlaceholdersOfAMessage) {
  const auto message = [](const char* text) { return ZEMnlm(text, {"x", 7}, nullptr); };
  expectTexts({
      {message("$1 of $2"), 0, "\"x of 7\""},
      {message("$12$1\\t$0 $3"), ZEM_PRINT_UNQUOTED, "7x\tnil nil"},
      {message("\\$1\\n\\r$$1 $%s.2!$"), ZEM_PRINT_UNQUOTED, "$1\n\r$$1 7!"},
      {message("cut$%s"), ZEM_PRINT_UNQUOTED, "cut"},
      {ZEMnlm("$1\\n", {}, nullptr), ZEM_PRINT_UNQUOTED, "$1\\n"},
      {ZEMnlm(new ZEMnlmStorage), 0, "\"[NLM NULL]\""},
  });
}

TEST(Printing, ALogDumpsALocalOid) {
  const auto object = SampleObject::make();
  const ZEMtype oid = ZEMoid(object.storage(), aclFor("ann"));
  std::ostringstream expected;
  expected << printed(oid, 0) << " this ZEMoidStorageInternal=" << &oid.asOID()->representation()
           << "\nobjRec=" << object.storage()
           << " className=Sample references=1\nACL={\n  [\"ann\"] = int32 1\n}\n";
  EXPECT_THAT(logged(oid, 0), EndsWith(expected.str() + "\n"));
}

TEST(Printing, ALogRecordCutsTextThatWouldNeverEnd) {
  ZEMtype message = "%";
  for (int i = 0; i < 100; ++i) message = ZEMnlm("$1$1", {message}, nullptr, "/");
  const auto record = std::make_unique<LogMessageRecord>(*stderrLogManager, kLogError, ORBEL_LOG_SITE);
  appendValueToLog(message, *record, 0, ZEM_PRINT_UNQUOTED);
  EXPECT_GT(record->textUsed, LogMessageRecord::kTextSize - 8);
  EXPECT_EQ(record->textUsed % 2, 0U);
}

/// The naive text of an array nested `depth` deep around 1, in the flat form.
std::string nestedText(int depth) {
  std::string text = "1";
  for (int level = depth - 1; level >= 0; --level) {
    const std::string indent(2 * (2 * level + 1), ' ');
    text = "{ " + indent + "[0] = " + text + std::string(2 * (2 * level), ' ') + "}";
  }
  return text;
}

TEST(Printing, NoDepthOrSizeOfValueEndsThePrinter) {
  ZEMtype nested = 1;
  for (int depth = 1; depth <= 1'000'000; ++depth) {
    nested = ZEMarray::of({nested});
    if (depth == 300) {
      EXPECT_EQ(printed(nested, 0), nestedText(depth));
    }
  }
  const auto record = std::make_unique<LogMessageRecord>(*stderrLogManager, kLogError, ORBEL_LOG_SITE);
  appendValueToLog(nested, *record, 0, ZEM_PRINT_DUMP);
  EXPECT_GT(record->textUsed, LogMessageRecord::kTextSize - 8);

  EXPECT_EQ(printed(ZEMfixed(new ZEMfixedStorage("-1E5000")), 0), "-1" + std::string(5000, '0') + ".0");
  EXPECT_EQ(printed(ZEMfixed(new ZEMfixedStorage("1.5E-5000")), 0), "0." + std::string(4999, '0') + "15");
}

TEST(Printing, AFixedNumberIsWrittenInFullUpToTheDigitsOfAnOperation) {
  const std::string most(kDecimalMostDigits - 1, '0');
  const struct {
    const char* number;
    std::string text;
  } cases[] = {
      {"1E3999999", "1" + most + ".0"},
      {"-1E-3999999", "-0." + most.substr(1) + "1"},
      {"1E4000000", "1E+4000000"},
      {"1E-4000000", "1E-4000000"},
      {"-1.25E2000000000", "-1.25E+2000000000"},
      {"1E-2147483000", "1E-2147483000"},
      // A few digits far apart, which the scientific form holds in full.
      {"1.00000000000000000001E5000000", "1.00000000000000000001E+5000000"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_TRUE(printed(ZEMfixed(new ZEMfixedStorage(number)), 0) == text) << number;
  }
  // The log takes the same text.
  const auto record = std::make_unique<LogMessageRecord>(*stderrLogManager, kLogError, ORBEL_LOG_SITE);
  appendValueToLog(ZEMfixed(new ZEMfixedStorage("1E1342177280")), *record, 0, 0);
  EXPECT_EQ(std::string_view(record->text, record->textUsed), "1E+1342177280");
}

}  // namespace
