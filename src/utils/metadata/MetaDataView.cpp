#include "utils/metadata/MetaDataView.h"

#include <strings.h>

#include <algorithm>

#include "utils/logging/log.h"

namespace orbel {
namespace {

/// Copies the structure at the start of the bytes, if they hold it.
template <typename Structure>
bool readFront(std::string_view bytes, Structure& structure) {
  if (bytes.size() < sizeof structure) return false;
  std::memcpy(&structure, bytes.data(), sizeof structure);
  return true;
}

size_t extentOf(const FieldDescription& field) {
  return std::max<size_t>(field.fieldLen, fieldTypeInfo(field.fieldType).valueSize);
}

const FieldDescription* findByName(std::span<const FieldDescription> table, const FieldDescription& field) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const FieldDescription& entry) {
    return strncasecmp(entry.name, field.name, sizeof field.name) == 0;
  });
  return found != table.end() ? &*found : nullptr;
}

bool reportsAbsence(const FieldDescription* known) {
  return known != nullptr && (known->fieldGroup & kReportAbsentField);
}

}  // namespace

template <typename Visit>
bool MetaDataView::visitRecord(std::string_view& rest, Visit visit) const {
  const bool variable = header_.recordLength == 0;
  RecordPrefix prefix{.totalLength = header_.recordLength,
                      .presentGroups = RecordPrefix::bitOf(kPlainFieldGroup)};
  if (variable && (!readFront(rest, prefix) || prefix.totalLength < sizeof prefix)) return false;
  if (prefix.totalLength > rest.size()) return false;

  size_t leftOut = 0;
  for (size_t index = 0; index < fields_.size(); ++index) {
    FieldDescription field = fields_[index];
    const bool present = prefix.presentGroups & RecordPrefix::bitOf(field.fieldGroup);
    if (present) {
      if (field.offset < leftOut || field.offset - leftOut + extentOf(field) > prefix.totalLength)
        return false;
      field.offset -= leftOut;
    } else if (variable) {
      leftOut += field.fieldLen;
    }
    visit(index, field, present);
  }
  rest.remove_prefix(prefix.totalLength);
  return true;
}

std::optional<MetaDataView> MetaDataView::of(std::string_view bytes, std::string_view name,
                                             std::string_view magic) {
  MetaDataView view(bytes);
  if (view.readHeader(name, magic) && view.readDescriptions(name) && view.checkRecords(name)) return view;
  return std::nullopt;
}

bool MetaDataView::readHeader(std::string_view name, std::string_view magic) {
  if (!readFront(bytes_, header_)) {
    ORBEL_LOG(appErr, kLogError, "Incomplete Meta Data header in ", name);
    return false;
  }
  constexpr size_t kMagicSize = sizeof header_.magicNumber;
  if (!magic.empty() && magic.substr(0, kMagicSize) != AS_TEXT_BUFFER(header_.magicNumber, kMagicSize)) {
    ORBEL_LOG(appErr, kLogError, "Wrong magic number for Meta Data in ", name);
    return false;
  }
  const uint64_t required = firstRecordOffset() + uint64_t{header_.totalRecords} * header_.recordLength;
  if (bytes_.size() < required) {
    ORBEL_LOG(appErr, kLogError, "Segment is only ", bytes_.size(), " but at least ", required,
              " bytes would be required for file to hold ", header_.totalRecords, " of length ",
              header_.recordLength);
    return false;
  }
  return true;
}

bool MetaDataView::readDescriptions(std::string_view name) {
  if (header_.headerLength < sizeof header_ || header_.descriptionLength < sizeof(FieldDescription)) {
    ORBEL_LOG(appErr, kLogError, "Bad header or description length for Meta Data in ", name);
    return false;
  }
  fields_.resize(header_.totalFields);
  for (size_t i = 0; i < fields_.size(); ++i) {
    readFront(bytes_.substr(header_.headerLength + i * header_.descriptionLength), fields_[i]);
  }
  return true;
}

bool MetaDataView::checkRecords(std::string_view name) const {
  // Records of a fixed length are all alike, and the file is known to hold them.
  const uint32_t count =
      header_.recordLength != 0 ? std::min(header_.totalRecords, 1U) : header_.totalRecords;
  std::string_view rest = bytes_.substr(firstRecordOffset());
  for (uint32_t number = 0; number < count; ++number) {
    if (!visitRecord(rest, [](size_t, const FieldDescription&, bool) {})) {
      ORBEL_LOG(appErr, kLogError, "Record ", number, " or one of its fields is out of bounds in ", name);
      return false;
    }
  }
  return true;
}

void MetaDataView::walk(std::span<const FieldDescription> knownFields, MetaDataPrinter printer,
                        void* context) const {
  std::vector<const FieldDescription*> partners;
  for (const FieldDescription& field : fields_) partners.push_back(findByName(knownFields, field));
  std::vector<const FieldDescription*> lacking;
  for (const FieldDescription& known : knownFields) {
    if (reportsAbsence(&known) && std::count(partners.begin(), partners.end(), &known) == 0) {
      lacking.push_back(&known);
    }
  }

  std::string_view rest = bytes_.substr(firstRecordOffset());
  for (uint32_t number = 0; number < header_.totalRecords; ++number) {
    const char* record = rest.data();
    const bool sound = visitRecord(rest, [&](size_t index, const FieldDescription& field, bool present) {
      if (present || reportsAbsence(partners[index])) {
        printer(&field, partners[index], present ? record : nullptr, number, context);
      }
    });
    if (!sound) return;  // Another process has changed the mapped file since it was checked.
    for (const FieldDescription* known : lacking) printer(nullptr, known, nullptr, number, context);
    printer(nullptr, nullptr, record, number, context);
  }
}

}  // namespace orbel
