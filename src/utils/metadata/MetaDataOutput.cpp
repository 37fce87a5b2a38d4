#include "utils/metadata/MetaDataOutput.h"

#include <fcntl.h>

#include "utils/base/mapped_file.h"
#include "utils/logging/log.h"

namespace orbel {

MetaDataOutput::MetaDataOutput(std::string name, UniqueFd file)
    : name_(std::move(name)), file_(std::move(file)), stream_(file_ ? file_.get() : STDOUT_FILENO) {}

std::optional<MetaDataOutput> MetaDataOutput::create(std::string name) {
  if (name == "--stdout") return MetaDataOutput(std::move(name), {});
  UniqueFd file(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
  if (file) return MetaDataOutput(std::move(name), std::move(file));
  ORBEL_LOG(appErr, kLogError, "Could not create \"", name, "\" to output meta data");
  return std::nullopt;
}

bool MetaDataOutput::fitsHeader(std::string_view name, uint64_t fieldCount, uint64_t recordLength) {
  if (fieldCount <= UINT16_MAX && recordLength <= UINT16_MAX) return true;
  ORBEL_LOG(appErr, kLogError, "Cannot write ", fieldCount, " fields in records of ", recordLength,
            " bytes to \"", name, "\"; the limit of both is ", UINT16_MAX);
  return false;
}

bool MetaDataOutput::writeLayout(std::string_view magic, std::span<const FieldDescription> fields,
                                 uint16_t recordLength, uint32_t totalRecords) {
  MetaDataHeader header{};
  magic.copy(header.magicNumber, sizeof header.magicNumber);
  header.headerLength = sizeof header;
  header.descriptionLength = sizeof(FieldDescription);
  header.totalFields = static_cast<uint16_t>(fields.size());
  header.recordLength = recordLength;
  header.totalRecords = totalRecords;

  stream_ << std::string_view(reinterpret_cast<const char*>(&header), sizeof header)
          << std::string_view(reinterpret_cast<const char*>(fields.data()), fields.size_bytes());
  if (stream_.flush()) return true;
  if (stream_.written() < sizeof header) {
    ORBEL_LOG(appErr, kLogError, "Could not write file header to \"", name_, "\"");
  } else {
    ORBEL_LOG(appErr, kLogError, "Could not write field descriptions to \"", name_,
              "\" wrote=", (stream_.written() - sizeof header) / sizeof(FieldDescription), " records of ",
              fields.size());
  }
  return false;
}

bool MetaDataOutput::finish() {
  if (stream_.flush() && (!file_ || file_.close())) return true;
  ORBEL_LOG(appErr, kLogError, "Could not finish writing \"", name_, "\"");
  return false;
}

}  // namespace orbel
