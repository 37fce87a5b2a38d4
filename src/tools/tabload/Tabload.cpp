#include "tools/tabload/Tabload.h"

#include <algorithm>
#include <cstring>

#include "utils/logging/log.h"

using orbel::MetaDataOutput;
using orbel::RecordLayout;

Tabload::Tabload(int descriptor, std::string outputName, const TabloadOptions* options)
    : CSV_File(descriptor, kFirstLineIsHeading, ','),
      options_(options != nullptr ? *options : TabloadOptions()),
      outputName_(std::move(outputName)) {}

int Tabload::headingParsed() {
  headingSeen_ = true;
  ORBEL_LOG(appErr, kLogTrace, "parsedHeadingLine fieldTotal=", fieldCount,
            " overrideTotal=", options_.renames.size());
  if (!acceptFieldCount(fieldCount)) return -1;
  for (const char* name : fieldNames()) {
    auto column = orbel::Column::fromHeading(columns_.size(), name);
    if (!column) {
      status_ = kFailed;
      return -1;
    }
    columns_.push_back(std::move(*column));
  }
  orbel::nameColumns(columns_, options_.renames);
  cells_.resize(columns_.size());
  return 0;
}

int Tabload::processHeading(char* line, size_t length) {
  // A line end converted twice leaves a CR, as it does on a data line.
  if (length > 0 && line[length - 1] == '\r') --length;
  if (!holdsNoZeroByte(line, length, kLogError)) {
    status_ = kFailed;
    return -1;
  }
  return CSV_File::processHeading(line, length);
}

int Tabload::processLine(char* line, size_t length) {
  if (status_ == kFailed) return -1;
  if (length > 0 && line[length - 1] == '\r') --length;
  if (!holdsNoZeroByte(line, length, kLogWarning)) {
    status_ = kContentDropped;
    return 0;
  }
  char* fields[kMaxFields];
  const int count = splitFields(kMaxFields, fields, line, length);
  ORBEL_LOG(appErr, kLogTrace, "parsedCount=", count);
  if (!acceptFieldCount(count)) return -1;
  if (!headingSeen_) return 0;
  const std::span<char* const> cells(fields, static_cast<size_t>(count));
  addRow(cells.first(std::min(cells.size(), columns_.size())));
  warnOfCellsBeyondHeading(cells);
  return 0;
}

bool Tabload::holdsNoZeroByte(const char* line, size_t length, uint32_t level) const {
  const auto* zero = static_cast<const char*>(std::memchr(line, '\0', length));
  if (zero == nullptr) return true;
  ORBEL_LOG(appErr, level, "Line ", recordCount + 1, " of \"", inputName, "\" holds a NUL byte, at byte ",
            zero - line + 1, level == kLogError ? "; the file is not written" : "; the line is left out");
  return false;
}

void Tabload::warnOfCellsBeyondHeading(std::span<char* const> cells) const {
  // Empty cells after the last column, as a comma at each line's end makes, hold nothing to lose.
  if (cells.size() <= columns_.size() ||
      std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(columns_.size()), cells.end(),
                  [](const char* cell) { return *cell == '\0'; })) {
    return;
  }
  ORBEL_LOG(appErr, kLogWarning, "Line ", recordCount + 1, " of \"", inputName, "\" has ", cells.size(),
            " cells, and the heading names ", columns_.size(), " columns; the cells after column ",
            columns_.size(), " are left out");
}

bool Tabload::acceptFieldCount(int count) {
  if (count <= kMaxFields) return true;
  ORBEL_LOG(appErr, kLogError, "Line ", recordCount + 1, " has ", count, " columns; the limit is ",
            +kMaxFields);
  status_ = kFailed;
  return false;
}

void Tabload::addRow(std::span<char* const> fields) {
  for (size_t column = 0; column < fields.size(); ++column) {
    const std::string_view text = cells_[column] = fields[column];
    if (text.empty()) {
      ORBEL_LOG(appErr, kLogTrace, "Col ", column, " was null");
    } else {
      ORBEL_LOG(appErr, kLogTrace, "Content row=", rows_.size(), " col=", column, " data=", text);
    }
    columns_[column].profile.add(text, column);
  }
  rows_.add(std::span(cells_).first(fields.size()));
}

int32_t Tabload::endOfInput(int32_t count) {
  if (status_ == kFailed) return -1;
  RecordLayout layout(columns_, options_.reorder);
  if (options_.verbose) ORBEL_LOG(appErr, kLogInfo, "recordLength=", layout.dataLength());
  if (!acceptLayout(layout) || !writeFile(layout)) {
    status_ = kFailed;
    return -1;
  }
  if (layout.droppedContent()) status_ = kContentDropped;
  return count;
}

bool Tabload::acceptLayout(const RecordLayout& layout) const {
  if (layout.fields().empty()) {
    ORBEL_LOG(appErr, kLogError, "No column is left to write to \"", outputName_, "\"");
    return false;
  }
  return MetaDataOutput::fitsHeader(outputName_, layout.fields().size(), layout.fullLength());
}

bool Tabload::writeFile(RecordLayout& layout) {
  ORBEL_LOG(appErr, kLogInfo, "output fileName=\"", outputName_, "\"");
  output_ = MetaDataOutput::create(outputName_);
  if (!output_) return false;
  MetaDataOutput* const output = &*output_;

  if (options_.verbose) ORBEL_LOG(appErr, kLogInfo, "selectedFieldTotal=", layout.fields().size());
  const auto recordLength = static_cast<uint16_t>(layout.isVariable() ? 0 : layout.dataLength());
  if (!output->writeLayout(options_.magicNumber, layout.fields(), recordLength, rows_.size())) return false;

  if (options_.verbose) {
    ORBEL_LOG(appErr, kLogInfo, "Total rows=", rows_.size(), " bytes=", output->stream().written());
  }
  return writeRecords(layout, *output);
}

bool Tabload::finishOutput(MetaDataOutput* header) {
  const bool finished =
      output_ && (header != nullptr ? MetaDataOutput::finishTogether(*header, *output_) : output_->finish());
  output_.reset();
  return finished;
}

bool Tabload::writeRecords(RecordLayout& layout, MetaDataOutput& output) {
  orbel::BufferedOutput& stream = output.stream();
  orbel::RowStore::Cursor cursor(rows_);
  for (uint32_t row = 0; row < rows_.size(); ++row) {
    cursor.next(cells_);
    stream << layout.encode(cells_, row);
    if (!(row + 1 == rows_.size() ? stream.flush() : stream.ok())) {
      ORBEL_LOG(appErr, kLogError, "Could not write record ", row, " to \"", outputName_,
                "\" wrote=", stream.written(), output.reason());
      return false;
    }
  }
  return true;
}
