#include "types/values/ValuePrinter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "types/system/lock_regions.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMnlm.h"
#include "types/values/ZEMoidTarget.h"
#include "utils/base/number_text.h"

namespace orbel {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr int kOctal = 8;

/// The indent of an element that continues the line of its index or key.
int32_t elementIndent(int32_t level) { return -2 - std::abs(level); }

std::string_view from(std::string_view text, size_t position) {
  return text.substr(std::min(position, text.size()));
}

const void* representationAddress(const ZEMoidStorage& oid) {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return &oid.representation();
}

}  // namespace

void ValuePrinter::value(const ZEMtype& value, int32_t indent, uint8_t flags) {
  if (full()) return;
  if (flags & ZEM_PRINT_INDENTED) indentBy(indent);
  if (flags & ZEM_PRINT_TYPE) {
    write(ZEMtypeName(value.type));
    write(" ");
  }
  const int32_t level = -std::abs(indent);
  switch (value.type) {
    case ZEM_ARRAY:
      return array(*value.asArray(), level, flags);
    case ZEM_ASSOC:
      return assoc(*value.asAssoc(), level, flags);
    case ZEM_SET:
      return set(*value.asSet(), level, flags);
    case ZEM_POINTER:
      if (flags & ZEM_PRINT_TYPE) write("-> ");
      return this->value(*value.value.pointer, level, flags);
    default:
      leaf(value, flags);
      if (flags & ZEM_PRINT_INDENTED) write("\n");
  }
}

void ValuePrinter::leaf(const ZEMtype& value, uint8_t flags) {
  switch (value.type) {
    case ZEM_NIL:
      if (!(flags & ZEM_PRINT_TYPE)) write("nil");
      return;
    case ZEM_INT32:
      return signedNumber(value.value.i);
    case ZEM_INT64:
      return signedNumber(value.value.i64);
    case ZEM_UINT8:
    case ZEM_UINT16:
    case ZEM_UINT32:
      return unsignedNumber(value.value.ui);
    case ZEM_UINT64:
      return unsignedNumber(value.value.ui64);
    case ZEM_FLOAT:
      return floatingNumber(value.value.f);
    case ZEM_DOUBLE:
      return floatingNumber(value.value.df);
    case ZEM_FIXED:
      return fixed(*value.asFixed());
    case ZEM_OID:
      return localOID(*value.asOID(), dumpsLocalOIDs_);
    case ZEM_STRING:
      return string(*value.asString(), 0, flags);
    case ZEM_NLM:
      quote(flags);
      message(*value.asNLM(), 0, flags, nullptr);
      return quote(flags);
    default:
      write("UnsupportedType(");
      writeWord(value.type);
      return write(")");
  }
}

void ValuePrinter::signedNumber(int64_t number) {
  char buffer[kIntegerTextSize];
  write(int64ToText(buffer, sizeof buffer, number));
}

void ValuePrinter::unsignedNumber(uint64_t number) {
  char buffer[kIntegerTextSize];
  write(uint64ToText(buffer, sizeof buffer, number));
}

void ValuePrinter::floatingNumber(double number) {
  char buffer[kDoubleTextSize];
  write(doubleToFixedText(buffer, sizeof buffer, nullptr, kAllDecimals, false, number));
}

void ValuePrinter::fixed(const ZEMfixedStorage& fixed) { write(fixed.fullText()); }

void ValuePrinter::string(const ZEMstringStorage& string, int32_t indent, uint8_t flags) {
  indentBy(indent);
  const ZEMstringKind kind = string.isBorrowed() ? ZEMstringKind::Text : string.kind();
  if ((kind | ZEMstringKind::Wide) == kind) return write("[WIDESTRING]");
  quote(flags);
  if (kind != ZEMstringKind::Binary) {
    write(string.c_str());
  } else if (flags & ZEM_PRINT_BINARY) {
    escapedBytes(string.view());
  } else {
    write("[binary data]");
  }
  quote(flags);
}

void ValuePrinter::escapedBytes(std::string_view bytes) {
  for (const char& byte : bytes) {
    if (byte >= ' ' && byte <= '~') {
      write({&byte, 1});
    } else {
      char escaped[] = "\\377";
      write({escaped, std::to_chars(escaped + 1, std::end(escaped), static_cast<uint8_t>(byte), kOctal).ptr});
    }
  }
}

void ValuePrinter::array(const ZEMarrayStorage& array, int32_t level, uint8_t flags) {
  const uint8_t elementFlags = openContainer(level, flags);
  for (const auto& [index, element] : array) {
    if (full()) return;
    indentBy(std::abs(level) + 1);
    write("[");
    writeIndex(index);
    write("] = ");
    value(element, elementIndent(level), elementFlags);
  }
  closeContainer(array.empty() ? 0 : std::abs(level), flags);
}

void ValuePrinter::assoc(const ZEMassocStorage& assoc, int32_t level, uint8_t flags) {
  const uint8_t elementFlags = openContainer(level, flags);
  for (const ZEMassocEntry& entry : assoc) {
    if (full()) return;
    assocEntry(entry, level, elementFlags);
  }
  closeContainer(std::abs(level), flags);
}

void ValuePrinter::assocEntry(const ZEMassocEntry& entry, int32_t level, uint8_t flags) {
  indentBy(std::abs(level) + 1);
  write("[\"");
  string(*entry.key, 0, ZEM_PRINT_UNQUOTED);
  write("\"] = ");
  value(entry.value, elementIndent(level), flags);
}

void ValuePrinter::set(const ZEMsetStorage& set, int32_t level, uint8_t flags) {
  const uint8_t memberFlags = openContainer(level, flags);
  const bool indented = flags & ZEM_PRINT_INDENTED;
  for (const ZEMtype& member : set) {
    if (!indented && &member != set.begin()) write(", ");
    value(member, std::abs(level) + 1, memberFlags);
  }
  closeContainer(indented ? std::abs(level) : 0, flags);
}

/// Returns the flags for the elements.
uint8_t ValuePrinter::openContainer(int32_t level, uint8_t flags) {
  if (flags & ZEM_PRINT_INDENTED) {
    indentBy(level);
    write("{\n");
  } else {
    write("{ ");
  }
  return flags & ZEM_PRINT_QUOTE_ELEMENTS ? flags & ~ZEM_PRINT_UNQUOTED : flags;
}

void ValuePrinter::closeContainer(int32_t indent, uint8_t flags) {
  indentBy(indent);
  write(flags & ZEM_PRINT_INDENTED ? "}\n" : "}");
}

void ValuePrinter::message(const ZEMnlmStorage& message, int32_t indent, uint8_t flags,
                           const ZEMstring* locale) {
  if (flags & ZEM_PRINT_INDENTED) indentBy(indent);
  if (!message.key) return write("[NLM NULL]");
  const ZEMstring& text = message.translate(locale);
  if (message.arguments.empty()) return string(*text, 0, ZEM_PRINT_UNQUOTED);
  expand(text.view(), *message.arguments);
}

void ValuePrinter::expand(std::string_view text, const ZEMarrayStorage& arguments) {
  while (!text.empty()) {
    const size_t special = text.find_first_of("\\$");
    write(text.substr(0, special));
    if (special == std::string_view::npos || special + 1 == text.size()) return;
    const std::string_view rest = text.substr(special + 1);
    text = text[special] == '$' ? placeholder(rest, arguments) : escape(rest);
  }
}

/// This and the next are given the text behind their "\" or "$", and return what they have not used.
std::string_view ValuePrinter::escape(std::string_view rest) {
  const char letter = rest.front();
  write(letter == 'n' ? "\n" : letter == 'r' ? "\r" : letter == 't' ? "\t" : rest.substr(0, 1));
  return rest.substr(1);
}

std::string_view ValuePrinter::placeholder(std::string_view rest, const ZEMarrayStorage& arguments) {
  if (rest.front() == '%') rest = from(rest, rest.find_first_of(kDigits));
  if (rest.empty()) return rest;
  const std::string_view digits = rest.substr(0, rest.find_first_not_of(kDigits));
  if (digits.empty()) {
    write("$");
    write(rest.substr(0, 1));
    return rest.substr(1);
  }
  // Only the last digit counts, so "$12" is the second argument.
  const auto index = static_cast<ARRAY_SUBSCRIPT_t>(digits.back() - '1');
  value(arguments.elementForRead(index), 0, ZEM_PRINT_UNQUOTED);
  return rest.substr(digits.size());
}

void ValuePrinter::externalOID(const ZEMoidWords& words) {
  constexpr std::string_view kBeforeWord[] = {"[", ":", ":", ":(", "|", "|"};
  for (size_t i = 0; i < words.size(); ++i) {
    write(kBeforeWord[i]);
    writeWord(words[i]);
  }
  write(")]");
}

void ValuePrinter::localOID(const ZEMoidStorage& oid, bool verbose) {
  externalOID(oid.words());
  if (!verbose || !oid.isInternal()) return;
  const auto object = oid.retainTarget<ZEMoidTarget>();
  if (!object) return;
  write(" this ZEMoidStorageInternal=");
  writeAddress(representationAddress(oid));
  write("\nobjRec=");
  writeAddress(object->storage());
  write(" className=");
  string(*(*object)->className(), 0, ZEM_PRINT_UNQUOTED);
  write(" references=");
  signedNumber(oid.referenceCount());
  write("\nACL=");
  assoc(*oid.attributes(), 0, ZEM_PRINT_DUMP);
}

void ValuePrinter::quote(uint8_t flags) {
  if (!(flags & ZEM_PRINT_UNQUOTED)) write("\"");
}

void ValuePrinter::indentBy(int32_t units) {
  for (; units > 0; --units) write("  ");
}

}  // namespace orbel
