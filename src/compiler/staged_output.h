#pragma once

// An output file that replaces what its name held only once the whole run has succeeded, so that a
// failed or interrupted compilation never truncates, changes or removes an existing file.

#include <fstream>
#include <string>

namespace orbel {

struct PendingFile;

class StagedOutput {
 public:
  explicit StagedOutput(std::string target) : target_(std::move(target)) {}
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput() { discard(); }

  /// Opens the stream, truncating. A regular file, or a name that holds nothing yet, is written under a
  /// temporary name in the same directory, with the mode of the file it replaces; anything else, such as
  /// /dev/stdout or a pipe, is written as it is. False when the target cannot be written.
  bool open(std::ios::openmode mode);

  std::ofstream& stream() { return stream_; }

  /// Closes the stream and puts the file in place. False when it could not be written in full or moved.
  [[nodiscard]] bool commit();

  /// Closes the stream and removes the temporary file; the target stays as it was.
  void discard();

 private:
  bool openTemporary(const std::string& place, std::ios::openmode mode);
  void forget();

  std::string target_;
  std::string place_;      ///< Where the temporary file goes: the target, or the file it links to.
  std::string temporary_;  ///< Empty while nothing is staged.
  std::ofstream stream_;
  PendingFile* pending_ = nullptr;  ///< Where a signal handler finds the temporary file.
};

/// Has SIGHUP, SIGINT and SIGTERM remove the temporary files before they end the process, unless they
/// are ignored.
void removeStagedFilesOnSignals();

}  // namespace orbel
