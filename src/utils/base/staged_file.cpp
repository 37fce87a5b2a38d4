#include "utils/base/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "utils/base/ending_signals.h"

namespace orbel {

/// A temporary file now open, for a signal handler to remove: its path is complete whenever the flag is
/// set.
struct PendingFile {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};

namespace {

namespace fs = std::filesystem;

/// Enough for every output that one program has open at once.
PendingFile pendingFiles[4];

/// The longest name of a directory entry on the file systems in use.
constexpr size_t kLongestName = 255;

PendingFile* notePending(const std::string& path) {
  if (path.size() >= sizeof PendingFile::path) return nullptr;
  for (PendingFile& slot : pendingFiles) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return &slot;
  }
  return nullptr;
}

/// Only what is safe in a signal handler: the files go, and the signal then ends the process as it would
/// have.
void removePendingFiles(int signalNumber) {
  for (PendingFile& slot : pendingFiles) {
    if (slot.used) unlink(slot.path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

/// The name that a chain of symbolic links ends in, or none for a loop or a link that cannot be read.
fs::path nameAtEndOfLinks(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path named = fs::read_symlink(path, error);
    if (error) return {};
    path = named.is_absolute() ? named : path.parent_path() / named;
  }
  return {};
}

mode_t modeOfNewFiles() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      place_(std::move(other.place_)),
      temporary_(std::exchange(other.temporary_, {})),
      refusedDirectory_(std::move(other.refusedDirectory_)),
      file_(std::move(other.file_)),
      pending_(std::exchange(other.pending_, nullptr)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  target_ = std::move(other.target_);
  place_ = std::move(other.place_);
  temporary_ = std::exchange(other.temporary_, {});
  refusedDirectory_ = std::move(other.refusedDirectory_);
  file_ = std::move(other.file_);
  pending_ = std::exchange(other.pending_, nullptr);
  return *this;
}

bool StagedFile::open() {
  discard();
  refusedDirectory_.clear();
  if (target_.empty()) {
    errno = ENOENT;
    return false;
  }
  std::error_code error;
  const fs::file_status status = fs::status(target_, error);
  const bool linked = fs::is_symlink(fs::symlink_status(target_, error));
  if (fs::is_regular_file(status)) {
    // The file that a link names is replaced, as writing through the link would change it.
    const fs::path place = linked ? fs::canonical(target_, error) : fs::path(target_);
    if (error) {
      errno = error.value();
      return false;
    }
    return access(place.c_str(), W_OK) == 0 && openTemporary(place.string());
  }
  if (!fs::exists(status)) {
    // Writing through a link to nothing would make the file that it names, so that file is made.
    const fs::path place = linked ? nameAtEndOfLinks(target_) : fs::path(target_);
    if (place.empty()) {
      errno = ELOOP;
      return false;
    }
    return openTemporary(place.string());
  }
  file_.reset(::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  return static_cast<bool>(file_);
}

bool StagedFile::openTemporary(const std::string& place) {
  const fs::path path(place);
  // A target whose name is near the longest that a directory takes still gets a temporary name.
  constexpr size_t kAddedLength = sizeof ".XXXXXX";
  const std::string stem = path.filename().string().substr(0, kLongestName - kAddedLength);
  std::string name = (path.parent_path() / ("." + stem + ".XXXXXX")).string();
  // The signals wait until the new file is noted, so that their handler finds every file it must remove.
  {
    const EndingSignalsHeld held;
    file_.reset(mkostemp(name.data(), O_CLOEXEC));
    if (file_) pending_ = notePending(name);
  }
  if (!file_) {
    // The target may be writable where its directory is not; the message must name what refused.
    refusedDirectory_ = path.has_parent_path() ? path.parent_path().string() : ".";
    return false;
  }
  place_ = place;
  temporary_ = name;
  struct stat replaced {};
  const bool replaces = stat(place.c_str(), &replaced) == 0;
  // The file replaced keeps its owner and group where the writer may give them, as root may. Otherwise
  // the new file may have another owner, so it takes the permissions alone, not the set-user-ID,
  // set-group-ID and sticky bits.
  if (replaces) keepOwner(replaced);
  const mode_t fileMode = replaces ? replaced.st_mode & 0777 : modeOfNewFiles();
  if (fchmod(file_.get(), fileMode) == 0) return true;
  const int reason = errno;
  discard();
  errno = reason;
  return false;
}

void StagedFile::keepOwner(const struct stat& replaced) {
  struct stat made {};
  if (fstat(file_.get(), &made) != 0 || (made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid))
    return;
  // A writer who may not give the file its owner may still give it its group.
  if (fchown(file_.get(), replaced.st_uid, replaced.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(file_.get(), static_cast<uid_t>(-1), replaced.st_gid);
  }
}

bool StagedFile::commit() {
  if (closeFile() && moveInPlace()) {
    forget();
    return true;
  }
  const int reason = errno;
  discard();
  errno = reason;
  return false;
}

bool commitTogether(StagedFile& first, StagedFile& second) {
  const EndingSignalsHeld held;
  return first.commitBefore(second);
}

bool StagedFile::commitBefore(StagedFile& second) {
  const bool closedFirst = closeFile();
  bool committed = second.closeFile() && closedFirst;
  // The first file's earlier content stays under a second name until both are in place, so that it can
  // come back; where there was none, the new file goes again. A file system without links has it moved
  // aside, and the name then stands empty until the new file takes it; where it can be kept aside in
  // neither way, nothing is replaced.
  const std::string kept = temporary_ + ".old";
  enum class Earlier { None, Linked, Moved } earlier = Earlier::None;
  if (committed && !temporary_.empty()) {
    if (link(place_.c_str(), kept.c_str()) == 0) {
      earlier = Earlier::Linked;
    } else if (errno != ENOENT) {
      if (std::rename(place_.c_str(), kept.c_str()) == 0) {
        earlier = Earlier::Moved;
      } else {
        committed = errno == ENOENT;
      }
    }
  }
  const bool firstMoved = committed && moveInPlace();
  committed = firstMoved && second.moveInPlace();
  const int reason = errno;
  if (!committed && (firstMoved || earlier == Earlier::Moved)) {
    if (earlier != Earlier::None) {
      // Should the earlier content not move back, it stays under the second name rather than be lost.
      [[maybe_unused]] const int ignored = std::rename(kept.c_str(), place_.c_str());
    } else {
      unlink(place_.c_str());
    }
  } else if (earlier != Earlier::None) {
    unlink(kept.c_str());
  }
  if (committed) {
    forget();
    second.forget();
  } else {
    discard();
    second.discard();
  }
  errno = reason;
  return committed;
}

void StagedFile::discard() {
  file_.reset();
  if (!temporary_.empty()) unlink(temporary_.c_str());
  forget();
}

void StagedFile::forget() {
  if (pending_ != nullptr) pending_->used = 0;
  pending_ = nullptr;
  temporary_.clear();
}

std::optional<FileIdentity> identityOf(const std::string& name) {
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> identityOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

void removeStagedFilesOnSignals() {
  forEachEndingSignal([](int signalNumber) {
    // A signal that the caller has the program ignore, as nohup does, stays ignored.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    std::signal(signalNumber, removePendingFiles);
  });
  failWritesPastSizeLimit();
}

void failWritesPastSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace orbel
