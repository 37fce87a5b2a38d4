#include "utils/metadata/MetaDataOutput.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "utils/base/mapped_file.h"
#include "utils/logging/log.h"

namespace orbel {

namespace {

int descriptorOf(const StagedFile& staged, const UniqueFd& direct) {
  if (staged.descriptor() >= 0) return staged.descriptor();
  return direct ? direct.get() : STDOUT_FILENO;
}

}  // namespace

MetaDataOutput::MetaDataOutput(std::string name, StagedFile staged, UniqueFd direct)
    : name_(std::move(name)),
      staged_(std::move(staged)),
      direct_(std::move(direct)),
      stream_(descriptorOf(staged_, direct_)) {}

std::optional<MetaDataOutput> MetaDataOutput::create(std::string name, Placing placing) {
  StagedFile staged(name);
  UniqueFd direct;
  if (name == "--stdout") return MetaDataOutput(std::move(name), std::move(staged), {});
  if (placing == Placing::kDirect) {
    direct.reset(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
  }
  if (placing == Placing::kStaged ? staged.open() : static_cast<bool>(direct)) {
    return MetaDataOutput(std::move(name), std::move(staged), std::move(direct));
  }
  const int reason = errno;
  if (!staged.refusedDirectory().empty()) {
    ORBEL_LOG(appErr, kLogError, "Could not create \"", name, "\" to output meta data: the directory \"",
              staged.refusedDirectory(), "\" takes no new file: ", std::strerror(reason));
  } else {
    ORBEL_LOG(appErr, kLogError, "Could not create \"", name,
              "\" to output meta data: ", std::strerror(reason));
  }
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
    ORBEL_LOG(appErr, kLogError, "Could not write file header to \"", name_, "\"", reason());
  } else {
    ORBEL_LOG(appErr, kLogError, "Could not write field descriptions to \"", name_,
              "\" wrote=", (stream_.written() - sizeof header) / sizeof(FieldDescription), " records of ",
              fields.size(), reason());
  }
  return false;
}

bool MetaDataOutput::flush() {
  if (stream_.flush()) return true;
  ORBEL_LOG(appErr, kLogError, "Could not finish writing \"", name_, "\"", reason());
  return false;
}

bool MetaDataOutput::finish() {
  if (!flush()) return false;
  errno = 0;
  if (direct_ ? direct_.close() : !isStaged() || staged_.commit()) return true;
  ORBEL_LOG(appErr, kLogError, "Could not finish writing \"", name_, "\": ", std::strerror(errno));
  return false;
}

bool MetaDataOutput::finishTogether(MetaDataOutput& first, MetaDataOutput& second) {
  if (!first.isStaged() || !second.isStaged()) return first.finish() && second.finish();
  if (!first.flush() || !second.flush()) return false;
  errno = 0;
  if (commitTogether(first.staged_, second.staged_)) return true;
  ORBEL_LOG(appErr, kLogError, "Could not finish writing \"", first.name_, "\" and \"", second.name_,
            "\": ", std::strerror(errno));
  return false;
}

std::string MetaDataOutput::reason() const {
  return stream_.error() != 0 ? std::string(": ") + std::strerror(stream_.error()) : std::string();
}

}  // namespace orbel
