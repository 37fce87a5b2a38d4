#include "utils/metadata/writer.h"

#include <cstdio>

#include "utils/logging/log.h"
#include "utils/metadata/MetaDataOutput.h"

namespace {

using orbel::MetaDataOutput;

uint16_t ownLength(const void* record) {
  uint16_t totalLength;
  std::memcpy(&totalLength, record, sizeof totalLength);
  return totalLength;
}

bool writeRecords(MetaDataOutput& output, std::span<const void* const> records, uint32_t recordLength) {
  orbel::BufferedOutput& stream = output.stream();
  for (size_t i = 0; i < records.size(); ++i) {
    if (recordLength == 0 && records[i] == nullptr) {
      ORBEL_LOG(appErr, kLogError, "Cannot write variable length record ", i,
                " that is not subclass of UniversalMetaData_ReferenceRecordHeader");
      static_cast<void>(output.finish());
      return false;
    }
    stream << std::string_view(static_cast<const char*>(records[i]),
                               recordLength != 0 ? recordLength : ownLength(records[i]));
    if (!(i + 1 == records.size() ? stream.flush() : stream.ok())) {
      ORBEL_LOG(appErr, kLogError, "Could not write ",
                recordLength != 0 ? "metaData Record " : "metadata record ", i + 1, " to \"", output.name(),
                "\"");
      return false;
    }
  }
  return true;
}

bool moveIntoPlace(const std::string& temporary, const char* target) {
  if (std::rename(temporary.c_str(), target) == 0) return true;
  ORBEL_LOG(appErr, kLogError, "Could not rename \"", temporary, "\" to \"", target, "\"");
  return false;
}

}  // namespace

int64_t writeMetaDataFile(uint32_t fieldCount, const UniversalMetaData_FieldDescription* fields,
                          const char* magic, const char* fileName, uint32_t recordCount,
                          const void* const* records, uint32_t recordLength) {
  if (!MetaDataOutput::fitsHeader(fileName, fieldCount, recordLength)) return -1;
  auto output = MetaDataOutput::create(std::string(fileName) + '.' + std::to_string(getpid()) + ".tmp",
                                       MetaDataOutput::Placing::kDirect);
  const bool written =
      output &&
      output->writeLayout(magic, {fields, fieldCount}, static_cast<uint16_t>(recordLength), recordCount) &&
      writeRecords(*output, {records, recordCount}, recordLength) && output->finish() &&
      moveIntoPlace(output->name(), fileName);
  return written ? static_cast<int64_t>(output->stream().written()) : -1;
}
