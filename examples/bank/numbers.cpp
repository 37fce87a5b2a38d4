// Two built-in functions of the bank's own, linked into its class module beside the C++ that qal2c writes
// from bank.qal2, which declares them `extern`. The language has no conversion between text and numbers,
// and a module calls a built-in by its C++ name, with the signature that every built-in has.

#include <charconv>
#include <cstdint>
#include <string_view>

#include <ZEMruntime.h>

#include "zem/objects/ZEMbuiltinNode.h"

/// textToNumber(text): the int that the text spells in decimal, with an optional minus sign, or nil for
/// anything else: no string, no digits, any other character, or a number beyond an int.
int textToNumber(ZEMthread*, ZEMtype& result, const ZEMtype& text) {
  result = ZEMtype();
  if (!text.isString()) return ZEM_BUILTIN_DONE;
  const std::string_view digits = text.asString().view();
  int32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error == std::errc() && end == digits.data() + digits.size()) result = number;
  return ZEM_BUILTIN_DONE;
}

/// numberToText(n): the decimal text of an int, or nil when n is no int.
int numberToText(ZEMthread*, ZEMtype& result, const ZEMtype& number) {
  result = ZEMtype();
  if (number.type != ZEM_INT32) return ZEM_BUILTIN_DONE;
  char text[16];
  const auto [end, error] = std::to_chars(text, text + sizeof text, number.value.i);
  if (error == std::errc()) result = ZEMtype(ZEMstring(std::string_view(text, end)));
  return ZEM_BUILTIN_DONE;
}
