#include "types/system/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "types/values.h"

namespace {

void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

std::string textOf(void (*format)(ZEMtype&, const ZEMtype&), ZEMtype value) {
  format(value, value);
  return std::string(value.asString().view());
}

/// The instant in ISO form, or "0".
std::string parsed(ZEMtype value) {
  ZEMparseRFC1123Date(value, value);
  return value == 0 ? "0" : textOf(ZEMiso8601Date, value);
}

TEST(Dates, ReadsGMTAndLocalTimes) {
  useZone("EST5EDT,M3.2.0,M11.1.0");
  const std::pair<const char*, const char*> cases[] = {
      {" Sunday, 06 Nov 94 08:49:37 GMT", "1994-11-06T08:49:37Z"},
      {"Sat, 01-Jan-19 10:20:30 GMT", "2019-01-01T10:20:30Z"},
      {"Mon, 01 Jul 2024 12:00:00 PST", "2024-07-01T16:00:00Z"},
      {"Sun, 03 Nov 2024 01:30:00 EDT", "2024-11-03T05:30:00Z"},
      {"Sun, 03 Nov 2024 01:30:00 EST", "2024-11-03T06:30:00Z"},
      {"Sun, 07 Feb 2106 06:28:15 GMT", "2106-02-07T06:28:15Z"},
      {"Sun, 07 Feb 2106 06:28:16 GMT", "0"},
      {"Thu, 01 Jan 20 00:00:00 GMT", "0"},
      {"Thu, 01 Jan 4294969296 00:00:00 GMT", "0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(Dates, MalformedTextsGiveZero) {
  const std::pair<const char*, const char*> cases[] = {
      {" \t", "Blank date string\n"},
      {"mon, 07", "Bad day name mon, 07\n"},
      {"Mon, 07 No", "Bad Month name No\n"},
      {"Mon, 07 Nov", "premature end of date before year\n"},
      {"Mon, 07 Nov 2005 ", "premature end of date before hour\n"},
      {"Mon, 07 Nov 2005 10", "premature end of date before min\n"},
      {"Mon,", ""},
      {"Mon, 07", ""},
      {"Mon, 07 Nov 2005 10:20 GMT", ""},
      {"Mon, 07 Nov 2005 10:20:30", ""},
  };
  for (const auto& [text, message] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parsed(text), "0") << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
  }
}

TEST(Dates, OddFieldsAreHarmless) {
  ZEMtype epoch;
  ZEMsecondsToDateFields(epoch, 0, ZEM_UNIVERSAL_TIME);
  ZEMtype fields = epoch;
  fields["dayOfMonth"] = int64_t{32};
  fields["hours"] = "noon";
  EXPECT_EQ(ZEMtimeDifference(epoch, fields), -31 * 86400);

  fields["dayOfWeek"] = 9;
  fields["month"] = 13;
  fields["localTimezoneName"] = std::string(100, 'z');
  EXPECT_EQ(textOf(ZEMrfc1123Date, fields), "Bad, 32 Bad 1970 00:00:00 " + std::string(100, 'z'));
  EXPECT_EQ(textOf(ZEMrfc1123Date, ZEMassoc()), "Sun, 00 Bad 0000 00:00:00 ");
  EXPECT_EQ(textOf(ZEMiso8601Date, 5), "");
  EXPECT_EQ(ZEMdateFieldsToSeconds(5), UINT32_MAX);
}

}  // namespace
