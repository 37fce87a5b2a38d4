#pragma once

// An output stream whose file replaces what its name held only once the whole run has succeeded, so that
// a failed or interrupted compilation never truncates, changes or removes an existing file.

#include <fstream>
#include <string>

#include "utils/base/staged_file.h"

namespace orbel {

class StagedOutput {
 public:
  explicit StagedOutput(std::string target) : file_(std::move(target)) {}
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput() { discard(); }

  /// Opens the stream, truncating, as `StagedFile::open` places it. False when the target cannot be
  /// written.
  bool open(std::ios::openmode mode);

  std::ofstream& stream() { return stream_; }

  /// Closes the stream and puts the file in place. False when it could not be written in full or moved.
  [[nodiscard]] bool commit();

  /// Closes the stream and removes the temporary file; the target stays as it was.
  void discard();

 private:
  StagedFile file_;
  std::ofstream stream_;
};

}  // namespace orbel
