#include <fcntl.h>

#include "LogFixture.h"
#include "utils/logging/long_text.h"
#include "utils/logging/source_paths.h"
#include "utils/time/clock.h"

namespace {

using orbel::test::stderrOf;
using testing::HasSubstr;
using Type = LogElementType;

struct Point {
  int x;
  int y;
};

LogMessageRecord& operator<<(LogMessageRecord& record, const Point& point) {
  return record << '(' << point.x << ", " << point.y << ')';
}

class TextLine : public LogFixture {
 protected:
  std::string format(const char* text, std::initializer_list<LogElement> elements = {}, uint32_t flags = 0) {
    EXPECT_EQ(record(text, elements)->formatRecordAsText(flags, nullptr, true), nullptr);
    return output();
  }
};

TEST_F(TextLine, TheMacroEvaluatesItsPiecesOnlyWhenEnabled) {
  const LogMask mask(nullptr, "mask", kLogError);
  LogManager* const destination = manager.get();
  const LogChannel channel{mask, destination};
  int evaluated = 0;
  ORBEL_LOG(channel, kLogInfo, ++evaluated);
  ORBEL_LOG(channel, kLogError, "100% of ", ++evaluated, ' ', std::string("%d temporary"), ' ', Point{-1, 2});
  EXPECT_EQ(output(), "100% of 1 %d temporary (-1, 2)\n");
}

TEST_F(TextLine, EveryKindOfPiece) {
  log(INT64_MIN, ' ', UINT64_MAX, ' ', uint8_t{200}, ' ', true, ' ', 2.01, ' ', 0.5f, ' ', Type::Text, ' ',
      static_cast<const char*>(nullptr), ' ', reinterpret_cast<void*>(0xAB), ' ',
      LogHexBytes{"\x0a\xff", 2, false});
  EXPECT_EQ(output(), "-9223372036854775808 18446744073709551615 200 1 2.01 0.5 18 (null) 0xab 0AFF\n");
}

TEST_F(TextLine, FlagsChooseThePrefix) {
  const std::string thread = std::to_string(pthread_self());
  EXPECT_EQ(format("m", {}, 0x3C), thread + " lib/unit:7 ERROR m");
  EXPECT_EQ(format("m", {}, kLogShowFile), "lib/unit m");
  EXPECT_EQ(format("m", {}, kLogShowLine), "7 m");
  EXPECT_THAT(format("m", {}, kLogShowDate), testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} m"));
  EXPECT_THAT(format("m", {}, kLogShowTime), testing::MatchesRegex("[0-9:]{8}\\.[0-9]{6} m"));
}

TEST_F(TextLine, Directives) {
  const auto minusOne = LogElement::holding(-1, Type::Int32);
  const auto wide = LogElement::holding(int64_t{1} << 40, Type::Int64);
  const auto real = LogElement::holding(2.5, Type::Double);
  const auto hex = LogElement::referringTo({"\x0a\xff\x00", 3}, Type::LowerHex);
  const auto text = LogElement::referringTo(std::string_view("abcdef", 3), Type::Text);
  struct Case {
    const char* format;
    LogElement element;
    const char* line;
  };
  for (const Case& c :
       std::initializer_list<Case>{{"%d", minusOne, "-1"},
                                   {"%u", minusOne, "4294967295"},
                                   {"%lx", minusOne, "ffffffff"},
                                   {"%#hhx", wide, "0x10000000000"},
                                   {"[%-+5i]", minusOne, "[-1   ]"},
                                   {"%05d", minusOne, "-0001"},
                                   {"%f", real, "2.500000"},
                                   {"%g", real, "2.5"},
                                   {"%6.2Le", real, "2.50e+00"},
                                   {"%.1f", LogElement::holding(0.5f, Type::Float), "0.5"},
                                   {"%P", {12345, Type::Int64, 2}, "123.45"},
                                   {"%x", hex, "0aff00"},
                                   {"%X", hex, "0AFF00"},
                                   {"%s", hex, "0aff00"},
                                   {"%3c", {'q', Type::Int32, 4}, "  q"},
                                   {"%s", text, "abc"},
                                   {"%5ls", text, "  abc"},
                                   {"%.2s", text, "ab"},
                                   {"%.9s", text, "abc"},
                                   {"[%s]", minusOne, "[]"},
                                   {"%n*$d", minusOne, "-1"},
                                   {"[%99999999999d]", minusOne, "[]"},
                                   {"%B", {0x4141414141414141, Type::InlineBytes, 99}, "AAAAAAAA"},
                                   {"%d%%[%d]", minusOne, "-1%[]"},
                                   {"50%", minusOne, "50%"}}) {
    EXPECT_EQ(format(c.format, {c.element}), c.line) << c.format;
  }
}

TEST_F(TextLine, ALineIsCutToItsSlot) {
  open(LogOption::Off, 11);
  EXPECT_EQ(stderrOf([&] { EXPECT_EQ(format("0123456789abc%d%d"), "0123456789"); }),
            "Truncated from len=13 to 10\nNO MORE ROOM IN BUFFER at offset=10\n");
  EXPECT_THAT(stderrOf([&] { format("0123456789%%"); }),
              HasSubstr("len=11 to 10 blockLen=11 offset=0 sourceLine=lib/unit:7\n"));
  EXPECT_EQ(stderrOf([&] {
              log('x', LogHexBytes{"abcdefgh", 8});
            }),
            "Truncated hexadecimal output from len=16 to 8\n");
  log('[', std::string(20, 'x'), ']');
  EXPECT_EQ(output(), "x61626364\n[]\n");
  stderrOf([&] { EXPECT_LE(format("m", {}, kLogShowAll).size(), 10u); });
}

TEST_F(TextLine, ARecordRefusesWhatItCannotHold) {
  const auto full = record(nullptr);
  full->format = full->text;
  for (uint32_t i = 0; i < LogMessageRecord::kMaxElements; ++i) *full << 1;
  EXPECT_EQ(
      stderrOf([&] { *full << -5; }),
      "LogMessageRecord overflowEventCount=1 maxArgumentTotal=3600 location=\"lib/unit:7\" argument=-5\n");
  full->appendLiteral(std::string(70000, 'x')).appendLiteral("%").writeLine();
  EXPECT_EQ(output(),
            std::string(3600, '1') + std::string(LogMessageRecord::kTextSize - 2 - 7200, 'x') + "\n");
}

TEST_F(TextLine, ACutLineKeepsItsEnd) {
  open(LogOption::Off, 16);
  const auto made = record(nullptr);
  made->format = made->text;
  stderrOf([&] {
    made->appendLiteral(std::string(40, 'x')).writeLine();
    log("0123456789abcdefghij");
  });
  log("next");
  EXPECT_EQ(output(), std::string(14, 'x') + "\n0123456789abcd\nnext\n");
}

TEST_F(TextLine, AFlagCopiesTheLineToStandardError) {
  EXPECT_EQ(stderrOf([&] { writeLogLine(*manager, kLogError | kLogAlsoToStderr, {}, "both"); }), "both\n");
  EXPECT_EQ(output(), "both\n");
}

TEST_F(TextLine, AFullDiskIsReportedOnce) {
  file.reset(::open("/dev/full", O_WRONLY));
  open(LogOption::Off);
  EXPECT_THAT(stderrOf([&] { log("lost"); }),
              HasSubstr("formatRecordAsText: only wrote 0 bytes but expected 5 "));
  EXPECT_EQ(stderrOf([&] { log("lost"); }), "");
  EXPECT_STREQ(manager->errorText(), "out of disk space");
}

TEST_F(TextLine, ASignalHandlersLineLooksLikeAnyOther) {
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr)) * kNanosecondsPerSecond;
  const TimeHook original = setTimeHook(nullptr);
  useTimeSource(&now);
  manager->setTextFlags(kLogShowAll);
  log("caught");
  const std::string ordinary = output();
  const LogMask mask(nullptr, "signals", kLogInfo);
  logFromSignalHandler({mask, manager.get()}, kLogInfo, {"lib/unit", 7}, "caught");
  setTimeHook(original);
  EXPECT_EQ(output(), ordinary);
}

TEST_F(TextLine, LongTextsBreakAtTheBestPlace) {
  struct Case {
    const char* text;
    size_t maxLength;
    const char* lines;
  };
  for (const Case& c : std::initializer_list<Case>{{"abc def", 5, "abc\ndef\n"},
                                                   {"abcdefgh", 4, "abcd\nefgh\n"},
                                                   {"\n", 4, "\n\n"},
                                                   {"abcd\ne", 4, "abcd\ne\n"},
                                                   {"a b,cdef", 6, "a b,\ncdef\n"},
                                                   {"a \t bcde", 5, "a\nbcde\n"},
                                                   {"  abcd", 4, "  ab\ncd\n"},
                                                   {"a b 5%\nc", 0, "a b 5%\nc\n"}}) {
    logTextAsLines(*record(""), c.text, ",", c.maxLength);
    EXPECT_EQ(output(), c.lines);
  }
}

TEST(SourcePaths, LoseAKnownPrefixOrElseTheirFirstComponents) {
  setenv("ST", "/home/x", 1);
  setenv("BT2", "/home/y/../z", 1);
  setenv("GCOV_PREFIX_STRIP", "2", 1);
  loadFilePrefixes();
  EXPECT_EQ(stripFilePrefix("/home/x/src/lib/file"), "lib/file");
  EXPECT_EQ(stripFilePrefix("/home/z/src/lib/file"), "lib/file");
  EXPECT_EQ(stripFilePrefix("/home/x/src"), "/home/x/src");
  EXPECT_EQ(stripFilePrefix("a/b/c/file"), "c/file");
  EXPECT_EQ(stripFilePrefix("a/file"), "a/file");
}

}  // namespace
