#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/base/BufferedOutput.h"
#include "utils/base/staged_file.h"
#include "utils/base/unique_fd.h"
#include "utils/metadata/fields.h"

namespace orbel {

/// A metadata file, or the C++ header that goes with one, while it is being written.
class MetaDataOutput {
 public:
  /// How a named file is written: staged, it replaces what the name held only at `finish`, and a failed
  /// output leaves that as it was; direct, it is created or truncated at once.
  enum class Placing { kStaged, kDirect };

  /// Opens the file; "--stdout" is standard output, which stays open. None after a message.
  static std::optional<MetaDataOutput> create(std::string name, Placing placing = Placing::kStaged);

  /// Whether the 16-bit fields of the header can hold the numbers. If not, a message names the file.
  [[nodiscard]] static bool fitsHeader(std::string_view name, uint64_t fieldCount, uint64_t recordLength);

  /// Writes the header and the descriptions. False after a message.
  [[nodiscard]] bool writeLayout(std::string_view magic, std::span<const FieldDescription> fields,
                                 uint16_t recordLength, uint32_t totalRecords);

  BufferedOutput& stream() { return stream_; }
  const std::string& name() const { return name_; }

  /// Flushes, closes and puts the file in place. False after a message.
  [[nodiscard]] bool finish();

  /// Finishes two files that go together, such as a metadata file and its header: neither replaces what
  /// its name held unless both do. False after a message.
  [[nodiscard]] static bool finishTogether(MetaDataOutput& first, MetaDataOutput& second);

  /// The reason for the last failure, as a text to follow a message.
  std::string reason() const;

 private:
  MetaDataOutput(std::string name, StagedFile staged, UniqueFd direct);

  /// Whether the file is written under a temporary name, to be put in place.
  bool isStaged() const { return staged_.descriptor() >= 0; }
  [[nodiscard]] bool flush();

  std::string name_;
  StagedFile staged_;  ///< Not open for standard output or a direct file.
  UniqueFd direct_;
  BufferedOutput stream_;
};

}  // namespace orbel
