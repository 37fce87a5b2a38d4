#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "utils/base/region_layout.h"

class LogManager;

/// Text-format flags: the parts that precede the message. The last is for binary records only.
inline constexpr uint32_t kLogShowDate = 0x1;
inline constexpr uint32_t kLogShowTime = 0x2;
inline constexpr uint32_t kLogShowThread = 0x4;
inline constexpr uint32_t kLogShowFile = 0x8;
inline constexpr uint32_t kLogShowLine = 0x10;
inline constexpr uint32_t kLogShowSeverity = 0x20;
inline constexpr uint32_t kLogKeepFormat = 0x80;
inline constexpr uint32_t kLogShowAll = 0xFFFFFFFF;

enum class LogElementType : uint32_t {
  Int32 = 4,
  Uint32 = 5,
  Int64 = 6,
  Uint64 = 7,
  Float = 8,
  Double = 10,
  InlineBytes = 0x10,  ///< At most eight, in the value word.
  Bytes = 0x11,
  Text = 0x12,
  RawBytes = 0x80,
  BufferBytes = 0x90,
  BufferText = 0x92,
  LowerHex = 0x98,
  UpperHex = 0x9A,
  Tagged64 = 0x107,
  OtherTagged64 = 0x207,
};

/// One argument of a log record.
struct LogElement {
  /// Refers to the bytes, which must live until the record is formatted.
  static LogElement referringTo(std::string_view bytes, LogElementType type) {
    return {reinterpret_cast<uintptr_t>(bytes.data()), type, static_cast<uint32_t>(bytes.size())};
  }

  /// Holds a number or a character in the first bytes of the value word.
  template <typename T>
  static LogElement holding(T number, LogElementType type) {
    LogElement element{0, type, sizeof number};
    std::memcpy(&element.value, &number, sizeof number);
    return element;
  }

  bool isText() const { return type == LogElementType::Text || type == LogElementType::BufferText; }
  bool isHex() const { return type == LogElementType::LowerHex || type == LogElementType::UpperHex; }
  bool isPointer() const;

  /// What the element points to, or else up to `length` bytes of its value word.
  std::string_view bytes() const;

  uint64_t value;  ///< The value itself, or a pointer.
  LogElementType type;
  uint32_t length;  ///< For the directive %P, the precision.
};

/// A log argument that shows bytes as two hexadecimal digits each.
struct LogHexBytes {
  const void* bytes;
  uint32_t length;
  bool lowerCase = true;
};

/// Where a log call stands. The file may be empty.
struct LogSite {
  std::string_view file;
  uint32_t line;
};

/// One message under construction: a format text and a table of typed arguments, converted only when
/// the line is written. It is over 100 KB and is never zeroed, so build it in an ORBEL_COLD function.
class LogMessageRecord {
 public:
  static constexpr uint32_t kTextSize = 65728;
  static constexpr uint32_t kMaxElements = 3600;

  /// Stamps an empty record with the time and the calling thread.
  LogMessageRecord(LogManager& destination, uint32_t severityWord, LogSite site);
  LogMessageRecord(const LogMessageRecord&) = delete;
  LogMessageRecord& operator=(const LogMessageRecord&) = delete;

  /// Copies text into the message, so it may be a temporary. What does not fit is cut.
  LogMessageRecord& appendLiteral(std::string_view literal);

  /// Adds an argument and its directive, such as "%d"; or reports that the table is full.
  LogMessageRecord& appendElement(LogElement element, std::string_view directive);

  /// Ends the message with a line end and writes it through the manager.
  void writeLine();

  /// Formats the line into a slot of the manager's ring. Returns the slot for LogManager::writeRecord,
  /// or null when nothing is left to do: with `direct`, the line is already written. An empty line
  /// gives a slot of length 0, which writes nothing.
  [[nodiscard]] AllocationRecord* formatRecordAsText(uint32_t flags, uint32_t* length, bool direct);

  void reportOverflow(LogElement argument, std::string_view directive);

  /// Empties the message and the table.
  void clear();

  LogManager* manager;
  const char* format;  ///< The text area, unless the caller points it at a format of its own.
  std::string_view sourceFile;
  int64_t seconds;
  uint64_t nanoseconds;
  uint64_t threadId;
  uint32_t line;
  uint32_t severity;
  uint32_t elementCount = 0;
  uint32_t textUsed = 0;
  uint32_t overflowEventCount = 0;
  char text[kTextSize];  ///< Always terminated.
  LogElement elements[kMaxElements];
};

// The appenders. Another layer makes its own type loggable by declaring
//   LogMessageRecord& operator<<(LogMessageRecord&, const Type&);
// beside the type. A string or string_view is only referred to, so an appender passes any text that
// dies before the line is written to `appendLiteral`.

template <typename T>
requires std::is_arithmetic_v<T> LogMessageRecord& operator<<(LogMessageRecord& record, T number) {
  using Type = LogElementType;
  if constexpr (std::same_as<T, char>) {
    return record.appendElement(LogElement::holding(number, Type::InlineBytes), "%B");
  } else if constexpr (std::same_as<T, float>) {
    return record.appendElement(LogElement::holding(number, Type::Float), "%g");
  } else if constexpr (std::floating_point<T>) {
    return record.appendElement(LogElement::holding<double>(number, Type::Double), "%g");
  } else if constexpr (sizeof(T) == 8) {
    return std::is_signed_v<T> ? record.appendElement(LogElement::holding(number, Type::Int64), "%ld")
                               : record.appendElement(LogElement::holding(number, Type::Uint64), "%lu");
  } else if constexpr (std::is_signed_v<T>) {
    return record.appendElement(LogElement::holding<int32_t>(number, Type::Int32), "%d");
  } else {
    return record.appendElement(LogElement::holding<uint32_t>(number, Type::Uint32), "%u");
  }
}

/// An enumerator is shown as its number.
template <typename T>
requires std::is_enum_v<T> LogMessageRecord& operator<<(LogMessageRecord& record, T value) {
  return record << +static_cast<std::underlying_type_t<T>>(value);
}

/// A character array is copied; other text is referred to. A null pointer is shown as "(null)".
template <typename T>
requires std::is_convertible_v<const T&, std::string_view> LogMessageRecord& operator<<(
    LogMessageRecord& record, const T& text) {
  if constexpr (std::is_bounded_array_v<T>) {
    return record.appendLiteral({text, strnlen(text, sizeof text)});
  } else {
    if constexpr (std::is_pointer_v<T>) {
      if (text == nullptr) return record.appendLiteral("(null)");
    }
    return record.appendElement(LogElement::referringTo(text, LogElementType::Text), "%B");
  }
}

/// Any other pointer is shown as an address.
template <typename T>
requires(!std::same_as<std::remove_cv_t<T>, char>) LogMessageRecord& operator<<(LogMessageRecord& record,
                                                                                T* address) {
  const uint64_t word = reinterpret_cast<uintptr_t>(address);
  return record.appendElement(LogElement::holding(word, LogElementType::Uint64), "%p");
}

inline LogMessageRecord& operator<<(LogMessageRecord& record, const LogHexBytes& buffer) {
  const auto type = buffer.lowerCase ? LogElementType::LowerHex : LogElementType::UpperHex;
  return record.appendElement(
      LogElement::referringTo({static_cast<const char*>(buffer.bytes), buffer.length}, type), "%p");
}
