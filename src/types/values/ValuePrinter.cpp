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
  const size_t base = frames_.size();
  begin(value, indent, flags);
  finishFrom(base);
}

void ValuePrinter::begin(const ZEMtype& start, int32_t indent, uint8_t flags) {
  const ZEMtype* value = &start;
  for (;;) {
    if (full()) return;
    if (flags & ZEM_PRINT_INDENTED) indentBy(indent);
    if (flags & ZEM_PRINT_TYPE) {
      write(ZEMtypeName(value->type));
      write(" ");
    }
    const int32_t level = -std::abs(indent);
    switch (value->type) {
      case ZEM_ARRAY:
        return open({ArrayWalk{value->asArray().storage(), value->asArray().begin()}, level, flags, 0});
      case ZEM_ASSOC:
        return open({AssocWalk{value->asAssoc().storage(), value->asAssoc().begin()}, level, flags, 0});
      case ZEM_SET:
        return open({SetWalk{value->asSet().storage(), value->asSet().begin()}, level, flags, 0});
      case ZEM_POINTER:
        // The target continues the line, and is printed like any value.
        if (flags & ZEM_PRINT_TYPE) write("-> ");
        value = value->value.pointer;
        indent = level;
        continue;
      default:
        leaf(*value, flags);
        if (flags & ZEM_PRINT_INDENTED) write("\n");
        return;
    }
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

void ValuePrinter::fixed(const ZEMfixedStorage& fixed) {
  fixed.textInPieces([this](std::string_view piece) {
    write(piece);
    return !full();
  });
}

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
  const size_t base = frames_.size();
  open({ArrayWalk{&array, array.begin()}, level, flags, 0});
  finishFrom(base);
}

void ValuePrinter::assoc(const ZEMassocStorage& assoc, int32_t level, uint8_t flags) {
  const size_t base = frames_.size();
  open({AssocWalk{&assoc, assoc.begin()}, level, flags, 0});
  finishFrom(base);
}

void ValuePrinter::assocEntry(const ZEMassocEntry& entry, int32_t level, uint8_t flags) {
  const size_t base = frames_.size();
  entryHead(entry, level);
  begin(entry.value, elementIndent(level), flags);
  finishFrom(base);
}

void ValuePrinter::set(const ZEMsetStorage& set, int32_t level, uint8_t flags) {
  const size_t base = frames_.size();
  open({SetWalk{&set, set.begin()}, level, flags, 0});
  finishFrom(base);
}

void ValuePrinter::entryHead(const ZEMassocEntry& entry, int32_t level) {
  indentBy(std::abs(level) + 1);
  write("[\"");
  string(*entry.key, 0, ZEM_PRINT_UNQUOTED);
  write("\"] = ");
}

void ValuePrinter::open(Frame frame) {
  const uint8_t flags = frame.flags;
  if (flags & ZEM_PRINT_INDENTED) {
    indentBy(frame.level);
    write("{\n");
  } else {
    write("{ ");
  }
  frame.elementFlags = flags & ZEM_PRINT_QUOTE_ELEMENTS ? flags & ~ZEM_PRINT_UNQUOTED : flags;
  frames_.push_back(frame);
}

void ValuePrinter::finishFrom(size_t base) {
  while (frames_.size() > base) {
    if (full()) {
      frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(base), frames_.end());
      return;
    }
    if (!nextElement()) {
      const Frame frame = frames_.back();
      frames_.pop_back();
      close(frame);
    }
  }
}

bool ValuePrinter::nextElement() {
  Frame& frame = frames_.back();
  const int32_t level = frame.level;
  const uint8_t elementFlags = frame.elementFlags;
  // Each case moves its frame on before it begins the element, which may push another frame.
  if (auto* walk = std::get_if<ArrayWalk>(&frame.walk)) {
    if (walk->at == walk->array->end()) return false;
    const auto [index, element] = *walk->at;
    ++walk->at;
    indentBy(std::abs(level) + 1);
    write("[");
    writeIndex(index);
    write("] = ");
    begin(element, elementIndent(level), elementFlags);
  } else if (auto* walk = std::get_if<AssocWalk>(&frame.walk)) {
    if (walk->at == walk->assoc->end()) return false;
    const ZEMassocEntry& entry = *walk->at;
    ++walk->at;
    entryHead(entry, level);
    begin(entry.value, elementIndent(level), elementFlags);
  } else {
    auto& setWalk = std::get<SetWalk>(frame.walk);
    if (setWalk.at == setWalk.set->end()) return false;
    const ZEMtype& member = *setWalk.at;
    const bool first = setWalk.at == setWalk.set->begin();
    ++setWalk.at;
    if (!(frame.flags & ZEM_PRINT_INDENTED) && !first) write(", ");
    begin(member, std::abs(level) + 1, elementFlags);
  }
  return true;
}

/// An array indents its closing brace only when it has elements, a set only in the indented form.
void ValuePrinter::close(const Frame& frame) {
  int32_t indent = std::abs(frame.level);
  if (const auto* walk = std::get_if<ArrayWalk>(&frame.walk)) {
    if (walk->array->empty()) indent = 0;
  } else if (std::holds_alternative<SetWalk>(frame.walk) && !(frame.flags & ZEM_PRINT_INDENTED)) {
    indent = 0;
  }
  closeContainer(indent, frame.flags);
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
