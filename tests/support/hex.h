#pragma once

#include <string>
#include <string_view>

namespace orbel::test {

/// The bytes that pairs of hexadecimal digits spell.
inline std::string fromHex(std::string_view digits) {
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

inline std::string toHex(std::string_view bytes) {
  std::string digits;
  for (const unsigned char byte : bytes) {
    for (const int nibble : {byte >> 4, byte & 0xF}) digits += "0123456789abcdef"[nibble];
  }
  return digits;
}

}  // namespace orbel::test
