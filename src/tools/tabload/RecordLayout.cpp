#include "tools/tabload/RecordLayout.h"

#include <algorithm>
#include <numeric>

#include "utils/base/round_up.h"
#include "utils/logging/log.h"

namespace orbel {
namespace {

constexpr uint64_t kUnusedColumnLength = 4;

uint64_t fieldLength(uint8_t type, uint32_t maxWidth) {
  if (type == SMV_TYPE_FIXED) return sizeof(VariableFixedPointValue);
  if (type != SMV_TYPE_STRING) return fieldTypeInfo(type).valueSize;
  if (maxWidth == 0) return kUnusedColumnLength;
  const uint64_t rounded = roundUp(maxWidth + 1, kRecordAlignment);
  ORBEL_LOG(appErr, kLogTrace, "Max width=", maxWidth, " rounded=", rounded);
  return rounded;
}

}  // namespace

RecordLayout::RecordLayout(std::span<const Column> columns, bool widestFirst) {
  if (std::any_of(columns.begin(), columns.end(), [](const Column& column) { return column.optional; })) {
    prefixLength_ = sizeof(RecordPrefix);
  }
  std::vector<size_t> order(columns.size());
  std::iota(order.begin(), order.end(), 0);
  if (widestFirst) {
    std::stable_sort(order.begin(), order.end(), [columns](size_t left, size_t right) {
      return columns[left].profile.maxWidth() > columns[right].profile.maxWidth();
    });
  }
  for (const size_t number : order) {
    if (columns[number].isWritten()) addField(columns[number], number);
  }
  record_.resize(fullLength());
}

void RecordLayout::addField(const Column& column, size_t number) {
  FieldDescription field{};
  field.fieldGroup = column.fieldGroup;
  field.fieldType = column.profile.fieldType();
  ORBEL_LOG(appErr, kLogTrace, "Inferred ", column.name, " to be type \"", field.fieldType, "\"");
  const uint64_t length = fieldLength(field.fieldType, column.profile.maxWidth());
  field.offset = static_cast<uint16_t>(prefixLength_ + valuesLength_);
  field.fieldLen = static_cast<uint16_t>(length);
  column.name.copy(field.name, kMaxFieldNameLength);
  ORBEL_LOG(appErr, kLogTrace, "selected ", fields_.size(), " offset=", field.offset, " fieldLen=", length);

  fields_.push_back(field);
  columnOfField_.push_back(number);
  valuesLength_ += length;
}

uint64_t RecordLayout::dataLength() const { return roundUp(valuesLength_, kRecordAlignment); }

std::string_view RecordLayout::encode(std::span<const std::string_view> cells, uint32_t row) {
  GroupSets groups;
  size_t end = prefixLength_;
  for (size_t index = 0; index < fields_.size(); ++index) {
    const std::string_view text = cells[columnOfField_[index]];
    if (isVariable() && !admits(index, text.empty(), groups, row)) continue;
    FieldDescription placed = fields_[index];
    placed.offset = static_cast<uint16_t>(end);
    storeField(placed, record_.data(), text);
    end += placed.fieldLen;
  }

  const size_t length = roundUp(end, kRecordAlignment);
  std::fill(record_.data() + end, record_.data() + length, '\0');
  const RecordPrefix prefix{.totalLength = static_cast<uint16_t>(length), .presentGroups = groups.present};
  std::memcpy(record_.data(), &prefix, prefixLength_);
  return {record_.data(), length};
}

bool RecordLayout::admits(size_t index, bool empty, GroupSets& groups, uint32_t row) {
  const FieldDescription& field = fields_[index];
  const uint64_t bit = RecordPrefix::bitOf(field.fieldGroup);
  if (empty && (groups.present & bit)) {
    ORBEL_LOG(appErr, kLogWarning, "Row ", row, " field group ", field.fieldGroup,
              " has had prior content but is missing column ", columnOfField_[index], " name=\"", field.name,
              "\"; zero-filled field will be output");
  } else if (empty) {
    groups.missing |= bit;
  } else if (groups.missing & bit) {
    ORBEL_LOG(appErr, kLogError, "Row ", row, " field group ", field.fieldGroup,
              " has had content skipped before column ", columnOfField_[index], " name=\"", field.name,
              "\"; field must be deleted from output");
    droppedContent_ = true;
  } else {
    ORBEL_LOG(appErr, kLogTrace, "Indicate group ", field.fieldGroup, " in use");
    groups.present |= bit;
  }
  return groups.present & bit;
}

}  // namespace orbel
