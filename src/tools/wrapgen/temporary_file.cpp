#include "tools/wrapgen/temporary_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "utils/base/ending_signals.h"
#include "utils/base/unique_fd.h"

namespace wrapgen {

/// A temporary file for the handler of the stop signals to remove: its path is complete whenever the flag
/// is set.
struct NotedFile {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};

namespace {

/// The rc file, the source and the object.
NotedFile notedFiles[3];

/// The compiler while it runs, which must end before its object can be removed.
volatile std::sig_atomic_t runningChild = 0;

/// Whether SIGXFSZ was left at its default, so that the programs started get it so again.
bool sizeSignalWasDefault = false;

NotedFile* note(const std::string& path) {
  if (path.size() >= sizeof NotedFile::path) return nullptr;
  for (NotedFile& slot : notedFiles) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return &slot;
  }
  return nullptr;
}

/// Only what is safe in a signal handler: the compiler is stopped and waited for, the files go, and the
/// signal then ends the process as it would have.
void onStopSignal(int signalNumber) {
  const pid_t child = runningChild;
  if (child > 0) {
    kill(child, signalNumber);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (NotedFile& slot : notedFiles) {
    if (slot.used) unlink(slot.path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

bool TemporaryFile::createUnique(const std::string& stem, std::string_view extension) {
  remove();
  name_ = "/tmp/" + stem + "_XXXXXX." + std::string(extension);
  const orbel::EndingSignalsHeld held;
  return adopt(mkostemps(name_.data(), static_cast<int>(extension.size() + 1), O_CLOEXEC));
}

bool TemporaryFile::createNamed(std::string name) {
  remove();
  name_ = std::move(name);
  const orbel::EndingSignalsHeld held;
  return adopt(open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
}

bool TemporaryFile::adopt(int fd) {
  orbel::UniqueFd descriptor(fd);
  if (!descriptor) return false;
  owned_ = true;
  note_ = note(name_);
  stream_.reset(fdopen(fd, "w"));
  return stream_ && descriptor.release() >= 0;
}

bool TemporaryFile::makeExecutable() { return fchmod(fileno(stream_.get()), S_IRWXU) == 0; }

bool TemporaryFile::write(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream_.get()) == text.size();
}

bool TemporaryFile::close() { return std::fclose(stream_.release()) == 0; }

void TemporaryFile::remove() {
  stream_.reset();
  if (!std::exchange(owned_, false)) return;
  unlink(name_.c_str());
  if (note_ != nullptr) note_->used = 0;
  note_ = nullptr;
}

void removeTemporaryFilesOnSignals() {
  orbel::forEachEndingSignal([](int signalNumber) {
    // A signal that the caller has this program ignore, as nohup does, stays ignored.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    std::signal(signalNumber, onStopSignal);
  });
  sizeSignalWasDefault = std::signal(SIGXFSZ, SIG_IGN) == SIG_DFL;
}

int spawnAndWait(const char* const* words) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (sizeSignalWasDefault) sigaddset(&defaults, SIGXFSZ);
  pid_t child = 0;
  int error;
  {
    const orbel::EndingSignalsHeld held;
    posix_spawnattr_setsigmask(&attributes, &held.before());
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    error = posix_spawnp(&child, words[0], nullptr, &attributes, const_cast<char**>(words), environ);
    if (error == 0) runningChild = child;
  }
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    errno = error;
    return -1;
  }
  int status = 0;
  const pid_t ended = TEMP_FAILURE_RETRY(waitpid(child, &status, 0));
  runningChild = 0;
  return ended == child ? status : -1;
}

void restoreSignalsForExec() {
  if (sizeSignalWasDefault) std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace wrapgen
