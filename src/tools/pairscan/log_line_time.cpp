#include "tools/pairscan/log_line_time.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>

#include "utils/time/LocalDayInfo.h"

namespace orbel {
namespace {

constexpr uint64_t kMaxYear = 9999;
constexpr uint64_t kMaxPart = 99;
constexpr uint64_t kCentury = 2000;
constexpr uint32_t kMaxYearDigits = 10;
constexpr uint32_t kFractionDigits = 9;
constexpr uint32_t kMaxFractionDigits = 10;
constexpr int kNoon = 12;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// The shortest prefixes that tell the months apart.
struct MonthPrefix {
  std::string_view letters;
  int month;
};
constexpr std::array<MonthPrefix, 12> kMonthPrefixes{{{"JA", 0},
                                                      {"F", 1},
                                                      {"MAR", 2},
                                                      {"AP", 3},
                                                      {"MAY", 4},
                                                      {"JUN", 5},
                                                      {"JUL", 6},
                                                      {"AU", 7},
                                                      {"S", 8},
                                                      {"O", 9},
                                                      {"N", 10},
                                                      {"D", 11}}};

/// A position in the line that never passes its end.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  size_t position() const { return position_; }
  char peek(size_t ahead = 0) const {
    return position_ + ahead < line_.size() ? line_[position_ + ahead] : '\0';
  }
  void skip(size_t count) { position_ = std::min(line_.size(), position_ + count); }
  void skipBlanks() {
    while (peek() == ' ' || peek() == '\t') skip(1);
  }
  bool take(char c) {
    if (peek() != c) return false;
    skip(1);
    return true;
  }

  size_t digits() const {
    size_t count = 0;
    while (isDigit(peek(count))) ++count;
    return count;
  }

  /// The value of the next `count` digits, saturated far above any part of a date.
  uint64_t number(size_t count) {
    constexpr uint64_t kCap = UINT64_C(1) << 40;
    uint64_t value = 0;
    for (size_t i = 0; i < count && isDigit(peek()); ++i, skip(1))
      value = std::min(kCap, value * 10 + (peek() - '0'));
    return value;
  }
  uint64_t number() { return number(digits()); }

  std::string_view word() const {
    const std::string_view rest = line_.substr(position_);
    return rest.substr(0, std::min(rest.find(' '), rest.find('\t')));
  }

 private:
  std::string_view line_;
  size_t position_ = 0;
};

int monthOf(std::string_view word) {
  for (const MonthPrefix& prefix : kMonthPrefixes) {
    if (word.size() >= prefix.letters.size() &&
        std::equal(prefix.letters.begin(), prefix.letters.end(), word.begin(),
                   [](char letter, char c) { return letter == upper(c); })) {
      return prefix.month;
    }
  }
  return -1;
}

struct Date {
  uint64_t year, month, day;
};

enum class DateForm { kNone, kRead, kWild };

/// Reads a date if the line begins with one, and leaves the reader after it.
DateForm readDate(LineReader& in, Date& date) {
  const size_t run = in.digits();
  if (run == 8) {
    date = {in.number(4), in.number(2), in.number(2)};
  } else if (run > 0 && (in.peek(run) == '/' || in.peek(run) == '-')) {
    date.year = run > kMaxYearDigits ? (in.skip(run), 0) : in.number(run);
    if (date.year < 100) date.year += kCentury;
    in.skip(1);
    date.month = in.number();
    in.skip(1);
    date.day = in.number();
  } else if (const std::string_view word = in.word();
             run == 0 && word.size() >= 3 && std::all_of(word.begin(), word.begin() + 3, isLetter)) {
    const int month = monthOf(word);
    if (month < 0) return DateForm::kNone;
    date.month = static_cast<uint64_t>(month) + 1;
    in.skip(word.size());
    in.skipBlanks();
    date.day = in.number();
    in.skipBlanks();
    date.year = in.number();
  } else {
    return DateForm::kNone;
  }
  return date.year <= kMaxYear && date.month <= kMaxPart && date.day <= kMaxPart ? DateForm::kRead
                                                                                 : DateForm::kWild;
}

struct Time {
  uint64_t hour = 0, minute = 0, second = 0, nanoseconds = 0;
};

bool readTime(LineReader& in, Time& time) {
  switch (in.digits()) {
    case 2:
      time.hour = in.number(2);
      if (in.take(':')) {
        time.minute = in.number();
        if (in.take(':')) time.second = in.number();
      }
      break;
    case 4:
      time = {in.number(2), in.number(2)};
      break;
    case 6:
      time = {in.number(2), in.number(2), in.number(2)};
      break;
    default:
      return false;
  }
  if (in.take(':') || in.take('.')) {
    // Fewer than nine digits are padded, a tenth is dropped, and a longer run is no fraction.
    const size_t run = in.digits();
    const size_t kept = run <= kMaxFractionDigits ? std::min<size_t>(run, kFractionDigits) : 0;
    time.nanoseconds = in.number(kept);
    for (size_t i = kept; i < kFractionDigits && kept > 0; ++i) time.nanoseconds *= 10;
    in.skip(run - kept);
  }
  return time.hour <= kMaxPart && time.minute <= kMaxPart && time.second <= kMaxPart;
}

/// Whether the line holds AM or PM here, as a word of its own.
bool takeMeridiem(LineReader& in, char letter) {
  const char after = in.peek(2);
  if (upper(in.peek()) != letter || upper(in.peek(1)) != 'M' || isLetter(after) || isDigit(after))
    return false;
  in.skip(2);
  return true;
}

/// Moves a universal time to local time.
void toLocal(std::tm& fields) {
  std::tm universal = fields;
  universal.tm_isdst = 0;
  const time_t seconds = timegm(&universal);
  std::tm local{};
  if (localtime_r(&seconds, &local) != nullptr) fields = local;
}

void setDate(std::tm& fields, const Date& date) {
  fields.tm_year = static_cast<int>(date.year) - 1900;
  fields.tm_mon = static_cast<int>(date.month) - 1;
  fields.tm_mday = static_cast<int>(date.day);
}

void setTime(DateTime& moment, const Time& time) {
  moment.fields.tm_hour = static_cast<int>(time.hour);
  moment.fields.tm_min = static_cast<int>(time.minute);
  moment.fields.tm_sec = static_cast<int>(time.second);
  moment.nanoseconds = time.nanoseconds;
}

/// Applies what may follow the time: AM or PM, or "Z" for universal time. Without a date, the day on which
/// the process started stands in.
void readZoneOrMeridiem(LineReader& in, std::tm& fields, bool hasDate) {
  if (in.take('Z')) {
    if (!hasDate) {
      const std::tm& today = localDayAtStart.threeOClockLocal;
      fields.tm_year = today.tm_year;
      fields.tm_mon = today.tm_mon;
      fields.tm_mday = today.tm_mday;
    }
    return toLocal(fields);
  }
  in.skipBlanks();
  if (takeMeridiem(in, 'A')) {
    if (fields.tm_hour == kNoon) fields.tm_hour = 0;
  } else if (takeMeridiem(in, 'P')) {
    if (fields.tm_hour < kNoon) fields.tm_hour += kNoon;
  }
}

}  // namespace

LogLineTime parseLogLineDateTime(std::string_view line) {
  LogLineTime result{};
  result.time.fields.tm_isdst = -1;
  LineReader in(line);
  in.skipBlanks();

  Date date{};
  const size_t beforeDate = in.position();
  const DateForm form = readDate(in, date);
  result.hasDate = form == DateForm::kRead;
  if (form != DateForm::kRead) {
    // A wild date is no date, and what follows it no time.
    in = LineReader(line);
    in.skip(beforeDate);
    result.end = beforeDate;
    if (form == DateForm::kWild) return result;
  } else {
    setDate(result.time.fields, date);
    if (!in.take('T') && !in.take('@')) in.skipBlanks();
  }

  Time time;
  result.hasTime = readTime(in, time);
  if (result.hasTime) {
    setTime(result.time, time);
    readZoneOrMeridiem(in, result.time.fields, result.hasDate);
  }
  result.end = in.position();
  return result;
}

}  // namespace orbel
