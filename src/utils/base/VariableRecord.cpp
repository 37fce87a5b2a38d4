#include "utils/base/VariableRecord.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "utils/base/BoundedText.h"
#include "utils/base/byte_cursor.h"
#include "utils/base/region_layout.h"

namespace {

template <typename T>
T ordered(T value, bool sameOrder) {
  return sameOrder ? value : orbel::byteSwapped(value);
}

size_t textOffset(const VariableRecord& record, bool sameOrder) {
  return VariableRecord::kNameOffset + ordered(record.fields.nameLength, sameOrder);
}

std::string_view upToZero(const VariableRecord& record, size_t offset, size_t capacity) {
  if (capacity == 0) return "";
  const char* text = reinterpret_cast<const char*>(&record) + offset;
  return {text, strnlen(text, capacity)};
}

template <typename T>
std::string numberText(const VariableRecord& record, bool sameOrder) {
  return std::to_string(record.number<T>(sameOrder));
}

/// Empty for a type without a value.
std::string valueText(const VariableRecord& record, bool sameOrder) {
  switch (record.type(sameOrder)) {
    case VariableType::Int32:
      return numberText<int32_t>(record, sameOrder);
    case VariableType::Uint32:
      return numberText<uint32_t>(record, sameOrder);
    case VariableType::Int64:
      return numberText<int64_t>(record, sameOrder);
    case VariableType::Uint64:
      return numberText<uint64_t>(record, sameOrder);
    case VariableType::Float:
      return numberText<float>(record, sameOrder);
    case VariableType::Double:
      return numberText<double>(record, sameOrder);
    case VariableType::Text:
    case VariableType::Binary:
      return std::string(1, '"').append(record.text(sameOrder)).append(1, '"');
    default:
      return {};
  }
}

}  // namespace

const char* variableTypeName(VariableType type) {
  switch (type) {
    case VariableType::Int32:
      return "int32";
    case VariableType::Uint32:
      return "uint32";
    case VariableType::Int64:
      return "int64";
    case VariableType::Uint64:
      return "uint64";
    case VariableType::Float:
      return "float";
    case VariableType::Double:
      return "double";
    case VariableType::Text:
      return "text";
    case VariableType::Binary:
      return "binary";
    case VariableType::Node:
      return "node";
  }
  return "unknown";
}

VariableType VariableRecord::type(bool sameOrder) const {
  return static_cast<VariableType>(ordered(static_cast<uint16_t>(fields.type), sameOrder));
}

uint32_t VariableRecord::blockLength(bool sameOrder) const { return ordered(fields.blockLength, sameOrder); }

std::string_view VariableRecord::name(bool sameOrder) const {
  return upToZero(*this, kNameOffset, std::max<size_t>(ordered(fields.nameLength, sameOrder), 1) - 1);
}

size_t VariableRecord::textCapacity(bool sameOrder) const {
  const size_t taken = kOverhead + ordered(fields.nameLength, sameOrder);
  return std::max<size_t>(ordered(fields.blockLength, sameOrder), taken) - taken;
}

std::string_view VariableRecord::text(bool sameOrder) const {
  return upToZero(*this, textOffset(*this, sameOrder), textCapacity(sameOrder));
}

void VariableRecord::setText(std::string_view text, bool sameOrder) {
  const size_t stored = std::min(text.size() + 1, textCapacity(sameOrder));
  if (stored > 0) {
    char* area = reinterpret_cast<char*>(this) + textOffset(*this, sameOrder);
    std::copy_n(text.data(), std::min(stored, text.size()), area);
    if (stored > text.size()) area[text.size()] = '\0';
  }
  fields.textLength = ordered(static_cast<uint32_t>(stored), sameOrder);
}

void VariableRecord::clearAfterText(bool sameOrder) {
  const size_t capacity = textCapacity(sameOrder);
  const size_t stored = std::min<size_t>(ordered(fields.textLength, sameOrder), capacity);
  char* area = reinterpret_cast<char*>(this) + textOffset(*this, sameOrder);
  std::fill(area + stored, area + capacity, '\0');
}

const VariableRecord* orbel::checkedVariableRecord(std::string_view bytes, bool sameOrder) {
  if (bytes.size() < sizeof(VariableRecord)) return nullptr;
  if (reinterpret_cast<uintptr_t>(bytes.data()) % alignof(VariableRecord) != 0) return nullptr;
  const auto* record = reinterpret_cast<const VariableRecord*>(bytes.data());
  const size_t extent = textOffset(*record, sameOrder) + record->textCapacity(sameOrder);
  return record->fields.nameLength != 0 && extent <= bytes.size() ? record : nullptr;
}

char* formatVariableRecord(const VariableRecord* record, char* buffer, size_t length, uint32_t mask,
                           const char* path, bool sameOrder) {
  orbel::BoundedText out(buffer, length);
  auto nextPart = [&out, separator = ""]() mutable -> orbel::BoundedText& {
    return out << std::exchange(separator, " ");
  };
  if (mask & kShowVariableName) {
    nextPart();
    if (path != nullptr && *path != '\0') out << path << '/';
    out << record->name(sameOrder);
  }
  if (mask & kShowVariableEquals) nextPart() << '=';
  if (mask & kShowVariableType) nextPart() << variableTypeName(record->type(sameOrder));
  if (mask & kShowVariableValue) {
    if (const std::string value = valueText(*record, sameOrder); !value.empty()) nextPart() << value;
  }
  return buffer;
}

int variableRecordPath(const VariableRecord* record, char* buffer, size_t room, const void* region,
                       size_t regionSize, bool sameOrder) {
  orbel::BoundedText out(buffer, room);
  const std::string_view bytes(static_cast<const char*>(region), regionSize);
  std::vector<const VariableRecord*> lineage{record};
  while (lineage.size() <= kMaxVariablePathDepth) {
    const auto offset = static_cast<uint64_t>(ordered(lineage.back()->fields.parentOffset, sameOrder));
    if (offset == 0) break;
    if (offset < sizeof(CompactRegionHeader) || offset > regionSize) return -1;
    const VariableRecord* parent = orbel::checkedVariableRecord(bytes.substr(offset), sameOrder);
    if (parent == nullptr || std::count(lineage.begin(), lineage.end(), parent) != 0) return -1;
    lineage.push_back(parent);
  }
  for (; lineage.size() > 1; lineage.pop_back()) out << '/' << lineage.back()->name(sameOrder);
  return static_cast<int>(out.length());
}
