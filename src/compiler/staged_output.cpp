#include "compiler/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orbel {

/// A temporary file now open, for a signal handler to remove: its path is complete whenever the flag is
/// set.
struct PendingFile {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};

namespace {

namespace fs = std::filesystem;

PendingFile pendingFiles[2];

/// The signals whose handler removes the pending files.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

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

bool StagedOutput::open(std::ios::openmode mode) {
  if (target_.empty()) return false;
  std::error_code error;
  const fs::file_status status = fs::status(target_, error);
  const bool linked = fs::is_symlink(fs::symlink_status(target_, error));
  if (fs::is_regular_file(status)) {
    // The file that a link names is replaced, as writing through the link would change it.
    const fs::path place = linked ? fs::canonical(target_, error) : fs::path(target_);
    if (error || access(place.c_str(), W_OK) != 0) return false;
    return openTemporary(place.string(), mode);
  }
  if (!fs::exists(status)) {
    // Writing through a link to nothing would make the file that it names, so that file is made.
    const fs::path place = linked ? nameAtEndOfLinks(target_) : fs::path(target_);
    return !place.empty() && openTemporary(place.string(), mode);
  }
  stream_.open(target_, mode | std::ios::trunc);
  return stream_.is_open();
}

bool StagedOutput::openTemporary(const std::string& place, std::ios::openmode mode) {
  const fs::path path(place);
  std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  // The stop signals wait until the new file is noted, so that their handler finds every file it must remove.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
  sigprocmask(SIG_BLOCK, &stops, &before);
  const int descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor >= 0) pending_ = notePending(name);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (descriptor < 0) return false;
  struct stat replaced {};
  const mode_t fileMode = stat(place.c_str(), &replaced) == 0 ? replaced.st_mode & 07777 : modeOfNewFiles();
  const bool ready = fchmod(descriptor, fileMode) == 0;
  close(descriptor);
  place_ = place;
  temporary_ = name;
  if (ready) stream_.open(temporary_, mode | std::ios::trunc);
  if (stream_.is_open()) return true;
  discard();
  return false;
}

bool StagedOutput::commit() {
  if (stream_.is_open()) stream_.close();
  const bool written = static_cast<bool>(stream_);
  if (temporary_.empty()) return written;
  if (!written || std::rename(temporary_.c_str(), place_.c_str()) != 0) {
    discard();
    return false;
  }
  forget();
  return true;
}

void StagedOutput::discard() {
  if (stream_.is_open()) stream_.close();
  if (!temporary_.empty()) unlink(temporary_.c_str());
  forget();
}

void StagedOutput::forget() {
  if (pending_ != nullptr) pending_->used = 0;
  pending_ = nullptr;
  temporary_.clear();
}

void removeStagedFilesOnSignals() {
  for (const int signalNumber : kStopSignals) {
    // A signal that the caller has the compiler ignore, as nohup does, stays ignored.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    std::signal(signalNumber, removePendingFiles);
  }
}

}  // namespace orbel
