#include "types/encoding/ZEMbase64.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupSymbols = 4;
constexpr size_t kByteBits = 8;
constexpr size_t kSymbolBits = 6;
constexpr size_t kLineSymbols = 72;
constexpr size_t kLineBytes = kLineSymbols / kGroupSymbols * kGroupBytes;
constexpr std::string_view kLineEnd = "\r\n";

constexpr uint8_t kPaddingMark = kAlphabet.size();
constexpr uint8_t kSkipMark = kPaddingMark + 1;

constexpr auto kSymbolValues = [] {
  std::array<uint8_t, 1 << kByteBits> values{};
  values.fill(kSkipMark);
  for (uint8_t value = 0; value < kAlphabet.size(); ++value) values[kAlphabet[value]] = value;
  values[kPadding] = kPaddingMark;
  return values;
}();

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr uint8_t kHexBase = kHexDigits.size();

/// The terminator of the literal is a member too.
constexpr char kUrlEscapedText[] = "%\" +<>#~{}|\\^[]'";
constexpr std::string_view kUrlEscaped(kUrlEscapedText, sizeof kUrlEscapedText);

ZEMstring classified(std::string bytes) {
  ZEMstring string(std::move(bytes));
  string->classify();
  return string;
}

ZEMstring withKindOf(const ZEMstring& model, std::string bytes) {
  return ZEMstring(new ZEMstringStorage(std::move(bytes), model.kind()));
}

/// Appends the four symbols of one to three bytes.
void encodeGroup(std::string& text, std::string_view group) {
  uint32_t bits = 0;
  for (size_t i = 0; i < kGroupBytes; ++i) {
    bits = bits << kByteBits | (i < group.size() ? static_cast<uint8_t>(group[i]) : 0);
  }
  for (size_t i = 0; i < kGroupSymbols; ++i) {
    const size_t symbol = (bits >> (kGroupSymbols - 1 - i) * kSymbolBits) % kAlphabet.size();
    text += i <= group.size() ? kAlphabet[symbol] : kPadding;
  }
}

/// Appends the whole bytes that the symbols before the first padding hold.
void decodeGroup(std::string& bytes, const std::array<uint8_t, kGroupSymbols>& group) {
  uint32_t bits = 0;
  size_t pending = 0;
  for (const uint8_t symbol : group) {
    if (symbol == kPaddingMark) return;
    bits = bits << kSymbolBits | symbol;
    pending += kSymbolBits;
    if (pending >= kByteBits) {
      pending -= kByteBits;
      bytes += static_cast<char>(bits >> pending);
    }
  }
}

void appendHex(std::string& text, uint8_t byte) {
  text += {kHexDigits[byte / kHexBase], kHexDigits[byte % kHexBase]};
}

uint8_t hexDigitValue(const char& digit) {
  uint8_t value = 0;
  std::from_chars(&digit, &digit + 1, value, kHexBase);
  return value;
}

char hexPairValue(std::string_view pair) {
  return static_cast<char>(hexDigitValue(pair[0]) * kHexBase + hexDigitValue(pair[1]));
}

bool needsUrlEscape(char byte) { return kUrlEscaped.find(byte) != std::string_view::npos; }

}  // namespace

ZEMstring ZEMbase64Encode(const ZEMstring& bytes, bool lineBreaks) {
  const std::string_view source = bytes.view();
  std::string text;
  text.reserve((source.size() / kLineBytes + 1) * (kLineSymbols + kLineEnd.size()));
  for (size_t start = 0; start < source.size(); start += kGroupBytes) {
    encodeGroup(text, source.substr(start, kGroupBytes));
    const size_t end = start + kGroupBytes;
    if (lineBreaks && (end % kLineBytes == 0 || end >= source.size())) text += kLineEnd;
  }
  return ZEMstring(std::move(text));
}

ZEMstring ZEMbase64Decode(const ZEMstring& text) {
  std::string bytes;
  bytes.reserve(text.length() / kGroupSymbols * kGroupBytes);
  std::array<uint8_t, kGroupSymbols> group;
  size_t filled = 0;
  for (const char character : text.view()) {
    const uint8_t symbol = kSymbolValues[static_cast<uint8_t>(character)];
    if (symbol == kSkipMark) continue;
    group[filled] = symbol;
    filled = (filled + 1) % kGroupSymbols;
    if (filled == 0) decodeGroup(bytes, group);
  }
  return classified(std::move(bytes));
}

ZEMstring ZEMbytesToHex(const void* bytes, uint64_t count) {
  std::string text;
  text.reserve(2 * count);
  for (const char byte : std::string_view(static_cast<const char*>(bytes), count)) appendHex(text, byte);
  return ZEMstring(std::move(text));
}

ZEMstring ZEMhexString(const ZEMstring& bytes) { return ZEMbytesToHex(bytes.data(), bytes.length()); }

uint64_t ZEMhexToBytes(const char* text, uint64_t length, void* output, uint64_t capacity) {
  const uint64_t count = std::min(length / 2, capacity);
  for (uint64_t i = 0; i < count; ++i) static_cast<char*>(output)[i] = hexPairValue({text + 2 * i, 2});
  return count;
}

ZEMstring ZEMhexDecodeString(const ZEMstring& text) {
  std::string bytes(text.length() / 2, '\0');
  ZEMhexToBytes(text.data(), text.length(), bytes.data(), bytes.size());
  return classified(std::move(bytes));
}

ZEMstring ZEMurlEscape(const ZEMstring& string) {
  const std::string_view source = string.view();
  const size_t escapes = std::count_if(source.begin(), source.end(), needsUrlEscape);
  if (escapes == 0) return string;
  std::string escaped;
  escaped.reserve(source.size() + 2 * escapes);
  for (const char byte : source) {
    if (needsUrlEscape(byte)) {
      escaped += '%';
      appendHex(escaped, byte);
    } else {
      escaped += byte;
    }
  }
  return withKindOf(string, std::move(escaped));
}

ZEMstring ZEMurlUnescape(const ZEMstring& string) {
  const std::string_view source = string.view();
  if (source.find_first_of("%+") == std::string_view::npos) return string;
  std::string plain;
  plain.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    const std::string_view digits = source.substr(i + 1, 2);
    if (source[i] == '%' && digits.size() == 2 && digits.find('%') == std::string_view::npos) {
      plain += hexPairValue(digits);
      i += digits.size();
    } else {
      plain += source[i] == '+' ? ' ' : source[i];
    }
  }
  return withKindOf(string, std::move(plain));
}
