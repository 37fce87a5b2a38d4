#pragma once

// An output file that replaces what its name held only once it has been written in full, so that a
// failed or interrupted writer never truncates, changes or removes an existing file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

#include "utils/base/unique_fd.h"

namespace orbel {

struct PendingFile;

class StagedFile {
 public:
  explicit StagedFile(std::string target) : target_(std::move(target)) {}
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile() { discard(); }

  /// Opens a descriptor for writing, truncating. A regular file, or a name that holds nothing yet, is
  /// written under a temporary name in the same directory, with the mode, and where it may be given, the
  /// owner and group of the file it replaces;
  /// anything else, such as /dev/stdout or a pipe, is written as it is. False, with errno set, when the
  /// target cannot be written.
  [[nodiscard]] bool open();

  int descriptor() const { return file_.get(); }
  const std::string& target() const { return target_; }

  /// Where the bytes go until `commit`: the temporary file, or the target itself.
  const std::string& path() const { return temporary_.empty() ? target_ : temporary_; }

  /// After a failed `open`, the directory that refused the temporary file, or empty when something else
  /// failed.
  const std::string& refusedDirectory() const { return refusedDirectory_; }

  /// Closes the descriptor and puts the file in place. False, with errno set, when it could not be
  /// closed or moved; the target then stays as it was.
  [[nodiscard]] bool commit();

  /// Closes the descriptor and removes the temporary file; the target stays as it was.
  void discard();

  /// Puts two files in place as one: the signals that end the program wait until both are, and when the
  /// second cannot be moved, the first target gets back what it held. False, with errno set, when either
  /// could not be closed or moved, or the first target's earlier content could not be kept aside; both
  /// targets then stay as they were.
  friend bool commitTogether(StagedFile& first, StagedFile& second);

 private:
  bool closeFile() { return !file_ || file_.close(); }
  bool moveInPlace() const {
    return temporary_.empty() || std::rename(temporary_.c_str(), place_.c_str()) == 0;
  }
  /// `commitTogether`, while the signals wait.
  bool commitBefore(StagedFile& second);
  bool openTemporary(const std::string& place);
  void keepOwner(const struct stat& replaced);
  void forget();

  std::string target_;
  std::string place_;      ///< Where the temporary file goes: the target, or the file it links to.
  std::string temporary_;  ///< Empty while nothing is staged.
  std::string refusedDirectory_;
  UniqueFd file_;
  PendingFile* pending_ = nullptr;  ///< Where a signal handler finds the temporary file.
};

[[nodiscard]] bool commitTogether(StagedFile& first, StagedFile& second);

/// The file that a name or a descriptor leads to, by device and inode, so that an output can be told
/// from the inputs under whatever name it is given.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

/// None when nothing can be looked at there, as for a name that holds nothing yet.
std::optional<FileIdentity> identityOf(const std::string& name);
std::optional<FileIdentity> identityOf(int descriptor);

/// Has a write past the process's file size limit fail with EFBIG, which the writer reports, rather than
/// end the process with SIGXFSZ.
void failWritesPastSizeLimit();

/// Has every signal whose default ends the process (SIGHUP, SIGINT, SIGQUIT, SIGPIPE and the others that
/// ending_signals.h lists) remove the temporary files before it ends the process, unless it is ignored
/// or handled already, and has a write past the process's file size limit fail with EFBIG rather than end the
/// process, so that the writer reports it and removes its file.
void removeStagedFilesOnSignals();

}  // namespace orbel
