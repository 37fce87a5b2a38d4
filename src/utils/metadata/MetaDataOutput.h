#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/base/BufferedOutput.h"
#include "utils/base/unique_fd.h"
#include "utils/metadata/fields.h"

namespace orbel {

/// A metadata file, or the C++ header that goes with one, while it is being written.
class MetaDataOutput {
 public:
  /// Creates or truncates the file; "--stdout" is standard output, which stays open. None after a message.
  static std::optional<MetaDataOutput> create(std::string name);

  /// Whether the 16-bit fields of the header can hold the numbers. If not, a message names the file.
  [[nodiscard]] static bool fitsHeader(std::string_view name, uint64_t fieldCount, uint64_t recordLength);

  /// Writes the header and the descriptions. False after a message.
  [[nodiscard]] bool writeLayout(std::string_view magic, std::span<const FieldDescription> fields,
                                 uint16_t recordLength, uint32_t totalRecords);

  BufferedOutput& stream() { return stream_; }
  const std::string& name() const { return name_; }

  /// Flushes and closes. False after a message.
  [[nodiscard]] bool finish();

 private:
  MetaDataOutput(std::string name, UniqueFd file);

  std::string name_;
  UniqueFd file_;  ///< None for standard output.
  BufferedOutput stream_;
};

}  // namespace orbel
