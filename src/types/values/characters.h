#pragma once

// The character classes of the "C" locale, whatever locale the process has chosen.
namespace orbel {

constexpr bool isGraphicByte(char c) { return c > ' ' && c <= '~'; }
constexpr bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isControlByte(char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; }

}  // namespace orbel
