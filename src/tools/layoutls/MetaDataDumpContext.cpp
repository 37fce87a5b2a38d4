#include "tools/layoutls/MetaDataDumpContext.h"

#include <algorithm>
#include <cstdio>

#include "utils/base/round_up.h"
#include "utils/metadata/member_names.h"

using orbel::FieldDescription;

namespace {

/// The text that opens each record is cut here, however long the structure's name.
constexpr size_t kMaxOpenerLength = 1023;

}  // namespace

MetaDataDumpContext::MetaDataDumpContext(const Form& form, std::string_view structName,
                                         orbel::BufferedOutput& output)
    : form_(form), output_(output) {
  if (!form.beforeName.empty()) opener_.append(form.beforeName).append(structName).append(form.afterName);
  opener_.resize(std::min(opener_.size(), kMaxOpenerLength));
}

void MetaDataDumpContext::addField(const FieldDescription& field, const void* record) {
  if (fieldsInRecord_++ == 0) line_ = opener_;
  endOfFields_ = std::max<uint32_t>(endOfFields_, field.offset + field.fieldLen);

  if (!has(Form::kNamesInHeading)) {
    appendDeclaration(field);
  } else if (recordsDone_ == 0) {
    if (fieldsInRecord_ > 1) heading_ += form_.fieldSeparator;
    const std::string_view name = orbel::nameOf(field);
    // A renamed field may hold what would end or split its heading.
    if (has(Form::kEscapes) && name.find_first_of(",\"\\\n\r") != std::string_view::npos) {
      appendQuoted(heading_, name);
    } else {
      heading_ += name;
    }
  }
  if (!has(Form::kLayoutOnly)) {
    line_ += form_.valueSeparator;
    appendValue(record != nullptr ? orbel::loadField(field, record) : orbel::FieldValue());
  }
  line_ += form_.fieldSeparator;
}

void MetaDataDumpContext::appendDeclaration(const FieldDescription& field) {
  const bool isText = field.fieldType == SMV_TYPE_STRING;
  const bool asChars = has(Form::kCppArrays) && (isText || field.fieldType == SMV_TYPE_CHAR);
  line_ += form_.fieldPrefix;
  if (has(Form::kTypeNames))
    line_.append(asChars ? "char" : orbel::fieldTypeInfo(field.fieldType).name) += ' ';
  const std::string_view name = orbel::nameOf(field);
  if (has(Form::kMemberNames)) {
    line_ += members_.take(name);
  } else if (has(Form::kBracketNames)) {
    line_ += orbel::bracketNameOf(name);
  } else {
    line_ += name;
  }
  if (asChars && isText) line_.append("[").append(std::to_string(field.fieldLen)) += ']';
}

void MetaDataDumpContext::appendValue(const orbel::FieldValue& value) {
  char digits[kIntegerTextSize];
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    appendQuoted(line_, *text);
  } else if (const auto* integer = std::get_if<int64_t>(&value)) {
    line_ += int64ToText(digits, sizeof digits, *integer);
  } else if (const auto* natural = std::get_if<uint64_t>(&value)) {
    line_ += uint64ToText(digits, sizeof digits, *natural);
  } else if (const auto* scaled = std::get_if<ScaledNumber>(&value)) {
    line_ += orbel::scaledText(*scaled);
  } else if (const auto* floating = std::get_if<double>(&value)) {
    std::snprintf(digits, sizeof digits, "%g", *floating);
    line_ += digits;
  } else {
    line_ += '?';
  }
}

void MetaDataDumpContext::appendQuoted(std::string& out, std::string_view text) const {
  out += '"';
  for (const char character : text) {
    if (!has(Form::kEscapes)) {
      out += character;
    } else if (character == '\n' || character == '\r') {
      // A line end would end the record for its reader.
      out += character == '\n' ? "\\n" : "\\r";
    } else {
      if (character == '"' || character == '\\') out += '\\';
      out += character;
    }
  }
  out += '"';
}

void MetaDataDumpContext::endRecord() {
  if (!heading_.empty()) output_ << heading_ << form_.recordCloser;
  if (has(Form::kNamesInHeading) && !line_.empty()) line_.pop_back();
  output_ << line_ << form_.recordCloser;
  if (has(Form::kSummary)) {
    output_ << "Record Length: " << std::to_string(orbel::roundUp(endOfFields_, orbel::kRecordAlignment))
            << form_.recordCloser << "Total fields: " << std::to_string(fieldsInRecord_)
            << form_.recordCloser;
  }
  heading_.clear();
  line_.clear();
  members_ = {};
  fieldsInRecord_ = endOfFields_ = 0;
  ++recordsDone_;
}

int printMetaDataField(const FieldDescription* field, const FieldDescription* /*known*/, const void* record,
                       uint32_t /*recordNumber*/, void* context) {
  auto& dump = *static_cast<MetaDataDumpContext*>(context);
  if (!dump.wantsMore()) return 0;
  if (field == nullptr) {
    dump.endRecord();
    return 0;
  }
  dump.addField(*field, record);
  return 1;
}
