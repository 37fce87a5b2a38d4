#include "types/system/dates.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMtype.h"

namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr size_t kNameLength = 3;
constexpr const char* kUniversalZone = "GMT";
constexpr uint32_t kNoTime = 0xFFFFFFFF;
constexpr int kFirstCalendarYear = 1900;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

/// A date-fields assoc, read once.
struct DateFields {
  explicit DateFields(const ZEMassoc& fields) {
    const auto number = [&](std::string_view key) {
      const ZEMtype& value = fields[key].target();
      return value.isInteger() ? value.toNumber<int32_t>() : 0;
    };
    seconds = number("seconds");
    minutes = number("minutes");
    hours = number("hours");
    dayOfMonth = number("dayOfMonth");
    month = number("month");
    year = number("year");
    dayOfWeek = number("dayOfWeek");
    gmtDelta = number("gmtDelta");
    if (const ZEMtype& name = fields["localTimezoneName"].target(); name.isString())
      zone = name.asString().view();
  }

  int32_t seconds, minutes, hours, dayOfMonth, month, year, dayOfWeek, gmtDelta;
  std::string_view zone;
};

std::optional<DateFields> fieldsOf(const ZEMtype& value) {
  if (!value.target().isAssoc()) return std::nullopt;
  return DateFields(value.target().asAssoc());
}

int saturated(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

template <size_t N>
const char* nameAt(const std::array<std::string_view, N>& names, uint8_t index) {
  return index < N ? names[index].data() : "Bad";
}

/// Holds a date whose numbers are all of the greatest length.
using DateText = std::array<char, 96>;

std::string rfc1123Text(const DateFields& date) {
  DateText text;
  std::snprintf(text.data(), text.size(), "%s, %2.2d %s %4.4d %2.2d:%2.2d:%2.2d ",
                nameAt(kDayNames, date.dayOfWeek), date.dayOfMonth,
                nameAt(kMonthNames, static_cast<uint8_t>(date.month) - 1), date.year, date.hours,
                date.minutes, date.seconds);
  return std::string(text.data()).append(date.zone.substr(0, date.zone.find('\0')));
}

std::string iso8601Zone(int32_t gmtDelta) {
  if (gmtDelta == 0) return "Z";
  const int64_t offset = std::abs(int64_t{gmtDelta});
  DateText text;
  std::snprintf(text.data(), text.size(), "%c%2.2d:%2.2d", gmtDelta < 0 ? '+' : '-',
                static_cast<int>(offset / kSecondsPerHour),
                static_cast<int>(offset % kSecondsPerHour / kSecondsPerMinute));
  return text.data();
}

std::string iso8601Text(const DateFields& date) {
  DateText text;
  std::snprintf(text.data(), text.size(), "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d", date.year, date.month,
                date.dayOfMonth, date.hours, date.minutes, date.seconds);
  return text.data() + iso8601Zone(date.gmtDelta);
}

/// Reads an RFC 1123 date, and the older form with hyphens and a two-digit year.
class DateParser {
 public:
  /// The text ends at its first zero byte.
  explicit DateParser(const char* text) : rest_(text) {}

  std::optional<time_t> parse() {
    if (!readDayName() || !readDate() || !readTime() || !nextField(kBlanks)) return std::nullopt;
    if (rest_.starts_with(kUniversalZone)) return timegm(&fields_);
    fields_.tm_isdst = daylightFlag();
    return std::mktime(&fields_);
  }

 private:
  static constexpr std::string_view kBlanks = " \t";
  static constexpr std::string_view kDateSeparators = " \t-";
  static constexpr int kCentury = 100;
  static constexpr int kPivotYear = 20;

  static bool complain(std::string_view message, std::string_view detail = {}) {
    std::cerr << message << detail << '\n';
    return false;
  }

  bool readDayName() {
    if (!skip(kBlanks)) return complain("Blank date string");
    return readName(kDayNames, fields_.tm_wday) || complain("Bad day name ", rest_);
  }

  bool readDate() {
    if (!nextField(kBlanks)) return false;
    fields_.tm_mday = readNumber();
    if (!nextField(kDateSeparators)) return false;
    if (!readName(kMonthNames, fields_.tm_mon)) return complain("Bad Month name ", rest_);
    if (!nextField(kDateSeparators)) return complain("premature end of date before year");
    const int year = readNumber();
    fields_.tm_year =
        year >= kCentury ? year - kFirstCalendarYear : year + (year < kPivotYear ? kCentury : 0);
    return true;
  }

  bool readTime() {
    if (!nextField(kBlanks)) return complain("premature end of date before hour");
    fields_.tm_hour = readNumber();
    if (!readColon()) return complain("premature end of date before min");
    fields_.tm_min = readNumber();
    if (!readColon()) return false;
    fields_.tm_sec = readNumber();
    return true;
  }

  /// Whether the zone's name is that of local standard time (0), of daylight saving (1) or neither (-1).
  int daylightFlag() const {
    tzset();
    const std::string_view zone = rest_.substr(0, rest_.find_first_of(kBlanks));
    for (const int flag : {0, 1}) {
      // The C library clears the names for a moment while another thread converts a time.
      if (const char* name = tzname[flag]; name != nullptr && zone == name) return flag;
    }
    return -1;
  }

  /// False at the end of the text.
  bool skip(std::string_view separators) {
    rest_.remove_prefix(std::min(rest_.find_first_not_of(separators), rest_.size()));
    return !rest_.empty();
  }

  bool nextField(std::string_view separators) {
    rest_.remove_prefix(std::min(rest_.find_first_of(separators), rest_.size()));
    return skip(separators);
  }

  template <size_t N>
  bool readName(const std::array<std::string_view, N>& names, int& index) const {
    const auto found = std::find(names.begin(), names.end(), rest_.substr(0, kNameLength));
    index = static_cast<int>(found - names.begin());
    return found != names.end();
  }

  int readNumber() {
    char* end = nullptr;
    const unsigned long number = std::strtoul(rest_.data(), &end, 10);
    rest_.remove_prefix(end - rest_.data());
    return static_cast<int>(std::min<unsigned long>(number, INT32_MAX));
  }

  bool readColon() {
    if (!rest_.starts_with(':')) return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::string_view rest_;
  std::tm fields_{};
};

}  // namespace

int ZEMsecondsToDateFields(ZEMtype& result, uint32_t seconds, int mode) {
  const bool universal = mode == ZEM_UNIVERSAL_TIME;
  const time_t instant = seconds;
  std::tm time{};
  (universal ? gmtime_r : localtime_r)(&instant, &time);

  ZEMassoc fields;
  fields["seconds"] = time.tm_sec;
  fields["minutes"] = time.tm_min;
  fields["hours"] = time.tm_hour;
  fields["dayOfMonth"] = time.tm_mday;
  fields["month"] = time.tm_mon + 1;
  fields["year"] = time.tm_year + kFirstCalendarYear;
  fields["dayOfWeek"] = time.tm_wday;
  fields["dayOfYear"] = time.tm_yday;
  fields["isDST"] = time.tm_isdst;
  fields["gmtDelta"] = static_cast<int32_t>(-time.tm_gmtoff);
  fields["localTimezoneName"] = universal ? kUniversalZone : time.tm_zone;
  result = std::move(fields);
  return 0;
}

uint32_t ZEMdateFieldsToSeconds(const ZEMtype& fields) {
  const std::optional<DateFields> date = fieldsOf(fields);
  if (!date) return kNoTime;
  std::tm time{};
  time.tm_sec = date->seconds;
  time.tm_min = date->minutes;
  time.tm_hour = date->hours;
  time.tm_mday = date->dayOfMonth;
  time.tm_mon = saturated(int64_t{date->month} - 1);
  time.tm_year = saturated(int64_t{date->year} - kFirstCalendarYear);
  return static_cast<uint32_t>(timegm(&time) + date->gmtDelta);
}

int32_t ZEMtimeDifference(const ZEMtype& a, const ZEMtype& b) {
  return static_cast<int32_t>(ZEMdateFieldsToSeconds(a) - ZEMdateFieldsToSeconds(b));
}

void ZEMrfc1123Date(ZEMtype& result, const ZEMtype& fields) {
  const std::optional<DateFields> date = fieldsOf(fields);
  result = date ? rfc1123Text(*date) : std::string();
}

void ZEMiso8601Date(ZEMtype& result, const ZEMtype& fields) {
  const std::optional<DateFields> date = fieldsOf(fields);
  result = date ? iso8601Text(*date) : std::string();
}

void ZEMparseRFC1123Date(ZEMtype& result, const ZEMtype& text) {
  std::optional<time_t> instant;
  if (text.target().isString()) {
    const std::string terminated(text.target().asString().view());
    instant = DateParser(terminated.c_str()).parse();
  }
  if (instant && std::in_range<uint32_t>(*instant)) {
    ZEMsecondsToDateFields(result, static_cast<uint32_t>(*instant), ZEM_UNIVERSAL_TIME);
  } else {
    result = 0;
  }
}
