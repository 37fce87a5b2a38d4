#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "support/ScratchDirectory.h"
#include "support/stderr_of.h"
#include "utils/base/SharedMemorySegment.h"
#include "utils/base/file_names.h"
#include "utils/base/mapped_file.h"
#include "utils/base/staged_file.h"
#include "utils/base/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using orbel::test::stderrOf;

class Files : public testing::Test {
 protected:
  /// The mapped bytes; empty on failure.
  std::string map(uint64_t size, uint32_t flags) const {
    void* address;
    const orbel::UniqueFd descriptor(createMappedFile(&address, file.c_str(), &size, flags));
    EXPECT_EQ(address != nullptr, static_cast<bool>(descriptor));
    if (!descriptor) return {};
    std::string bytes(static_cast<char*>(address), size);
    munmap(address, size);
    return bytes;
  }

  static std::string canonical(const std::string& path, bool strict = true, size_t capacity = 4096) {
    std::string buffer(capacity, '\0');
    const int length = canonicalizePath(buffer.data(), capacity, path.data(), path.size(), strict);
    return length < 0 ? "failed" : buffer.substr(0, length);
  }

  orbel::test::ScratchDirectory scratch;
  const fs::path root = fs::canonical(scratch.path());
  const std::string file = root / "file";
};

TEST_F(Files, MappingCreatesExtendsAndInitialises) {
  std::ofstream(file) << "kept";
  EXPECT_EQ(map(0, kMapReadOnly), "kept");
  EXPECT_EQ(map(5000, kMapWritable), "kept" + std::string(8188, '\0'));
  fs::remove(file);
  EXPECT_EQ(map(10000, kMapWritable | kMapInitialize), std::string(12288, '\0'));
}

TEST_F(Files, InitialisingTakesOnlyAFreeName) {
  std::ofstream(root / "victim") << "kept";
  for (const bool link : {false, true}) {
    fs::remove(file);
    if (link)
      fs::create_symlink(root / "victim", file);
    else
      std::ofstream(file) << "kept";
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(map(4096, kMapWritable | kMapInitialize), ""); }), "");
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(std::ifstream(file).rdbuf()->sgetc(), 'k');
  }
  EXPECT_EQ(fs::file_size(root / "victim"), 4u);
}

TEST_F(Files, MappingFailuresAreExplained) {
  EXPECT_EQ(stderrOf([&] { map(0, kMapReadOnly); }),
            "createMappedFile: can't open cache segment \"" + file + "\": No such file or directory\n");
  std::ofstream(file) << "LOGCBFR";
  EXPECT_EQ(stderrOf([&] { map(8192, kMapReadOnly); }),
            "Can not map cache segment \"" + file + "\" for 8192 bytes: the file is shorter\n");
  EXPECT_EQ(stderrOf([&] {
              EXPECT_EQ(openMappedSegment(file.c_str(), nullptr, kMapReadOnly, kSegmentMagic), nullptr);
            }),
            "File " + file + " does not have correct magic number, wanted=\"SHMVAR01\" got=\"LOGCBFR\"\n");
}

TEST_F(Files, CanonicalPathsMatchTheSystems) {
  fs::create_directories(root / "a/b/c");
  fs::create_symlink(root / "a/b", root / "absolute");
  fs::create_symlink("./b//c/..", root / "a/relative");
  fs::create_symlink("../../../absolute/c", root / "a/b/c/chain");
  for (const char* path :
       {"a/b", "absolute/c", "a/relative/c", "a/relative/c/chain/chain", "absolute/../b/."}) {
    EXPECT_EQ(canonical(root / path), fs::canonical(root / path)) << path;
  }
  EXPECT_EQ(canonical(root / "absolute/missing", false), root / "a/b/missing");
  EXPECT_EQ(canonical(root / "absolute/missing"), "failed");
  EXPECT_EQ(canonical(root, true, root.native().size()), "failed");
  fs::create_symlink("loop", root / "loop");
  EXPECT_EQ(canonical(root / "loop", false), "failed");
}

TEST_F(Files, SearchTriesEverySuffixBeforeTheNextDirectory) {
  for (const char* name : {"a/name.r", "b/name.q", "b/name"}) {
    fs::create_directories((root / name).parent_path());
    std::ofstream{root / name};
  }
  const std::string directories = (root / "a/").native() + "::" + (root / "b").native();
  char found[4096];
  EXPECT_GT(searchPathForFile(found, sizeof found, "name", directories.c_str(), ".q:.r"), 0);
  EXPECT_EQ(found, root / "a/name.r");
  EXPECT_GT(searchPathForFile(found, sizeof found, "name", directories.c_str(), nullptr), 0);
  EXPECT_EQ(found, root / "b/name");
  EXPECT_EQ(searchPathForFile(found, sizeof found, root.c_str(), ":none", ""),
            static_cast<int>(root.native().size()));
  EXPECT_EQ(searchPathForFile(found, sizeof found, root.c_str(), "", ""), -1);
  EXPECT_EQ(searchPathForFile(found, 8, "name", directories.c_str(), nullptr), -1);
}

TEST(StampedName, HasTheChosenPartsAndTellsWhenItIsCut) {
  char name[256];
  ASSERT_LT(buildStampedFileName(name, sizeof name, "server", ".log", "logs", kStampAll), sizeof name);
  EXPECT_THAT(name, testing::MatchesRegex("logs/server-[0-9]{8}_[0-9]{6}-[^.]+-" + std::to_string(getpid()) +
                                          "\\.log"));
  EXPECT_EQ(buildStampedFileName(name, 8, "server", ".log", "logs", 0), 10u);
  EXPECT_STREQ(name, "server.");
}

/// The names in a directory.
std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

TEST(StagedFiles, AStopSignalRemovesTheTemporaryFilesAndKeepsTheTargets) {
  // Every signal whose default ends the process, those that dump a core among them.
  for (const int signalNumber :
       {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGABRT, SIGSEGV, SIGRTMIN}) {
    SCOPED_TRACE(signalNumber);
    orbel::test::ScratchDirectory scratch;
    std::ofstream(scratch.file("first")) << "earlier";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::signal(signalNumber, SIG_DFL);
      orbel::removeStagedFilesOnSignals();
      orbel::StagedFile first(scratch.file("first")), second(scratch.file("second"));
      const bool opened = first.open() && second.open() && write(first.descriptor(), "new", 3) == 3;
      if (!opened || write(ready[1], "r", 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(namesIn(scratch.path()).size(), 3u);
    kill(child, signalNumber);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"first"});
    EXPECT_EQ(scratch.contents("first"), "earlier");
  }
}

/// Replaces the file with the text "new" through a staged file, and gives the status of what then stands
/// under its name; all zero when that failed.
struct stat replacedWithNew(const std::string& path) {
  struct stat status {};
  orbel::StagedFile target(path);
  const bool replaced = target.open() && write(target.descriptor(), "new", 3) == 3 && target.commit();
  EXPECT_TRUE(replaced);
  if (!replaced || stat(path.c_str(), &status) != 0) return {};
  return status;
}

TEST(StagedFiles, TwoFilesGoInPlaceTogetherOrNotAtAll) {
  // Whether the first target held a file before, and whether the second can then be moved in place: a
  // directory put where it goes makes that fail.
  for (const auto& [firstExisted, secondMoves] : {std::pair{true, true}, {true, false}, {false, false}}) {
    SCOPED_TRACE(testing::Message() << firstExisted << secondMoves);
    orbel::test::ScratchDirectory scratch;
    if (firstExisted) std::ofstream(scratch.file("first")) << "earlier";
    std::ofstream(scratch.file("second")) << "earlier";
    orbel::StagedFile first(scratch.file("first")), second(scratch.file("second"));
    ASSERT_TRUE(first.open() && second.open());
    ASSERT_EQ(write(first.descriptor(), "new", 3), 3);
    ASSERT_EQ(write(second.descriptor(), "new", 3), 3);
    if (!secondMoves) {
      ASSERT_TRUE(fs::remove(scratch.file("second")) && fs::create_directory(scratch.file("second")));
    }
    EXPECT_EQ(orbel::commitTogether(first, second), secondMoves);
    if (secondMoves) {
      EXPECT_EQ(scratch.contents("first"), "new");
      EXPECT_EQ(scratch.contents("second"), "new");
    } else {
      EXPECT_EQ(fs::exists(scratch.file("first")), firstExisted);
      EXPECT_EQ(scratch.contents("first"), firstExisted ? "earlier" : "");
    }
    const std::set<std::string> names =
        firstExisted ? std::set<std::string>{"first", "second"} : std::set<std::string>{"second"};
    EXPECT_EQ(namesIn(scratch.path()), names);
  }
}

TEST(StagedFiles, TheNewFileTakesThePermissionsOfTheOneItReplaces) {
  orbel::test::ScratchDirectory scratch;
  std::ofstream(scratch.file("target")) << "earlier";
  for (const auto& [before, after] : {std::pair{0640, 0640}, {04750, 0750}, {02775, 0775}, {01700, 0700}}) {
    SCOPED_TRACE(before);
    ASSERT_EQ(chmod(scratch.file("target").c_str(), before), 0);
    EXPECT_EQ(replacedWithNew(scratch.file("target")).st_mode & 07777, static_cast<mode_t>(after));
    EXPECT_EQ(scratch.contents("target"), "new");
  }
}

TEST(StagedFiles, ReplacingAFileAsRootKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file another owner";
  orbel::test::ScratchDirectory scratch;
  std::ofstream(scratch.file("target")) << "earlier";
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65533;
  ASSERT_EQ(chown(scratch.file("target").c_str(), kOwner, kGroup), 0);
  const struct stat status = replacedWithNew(scratch.file("target"));
  EXPECT_EQ(std::pair(status.st_uid, status.st_gid), std::pair(kOwner, kGroup));
  EXPECT_EQ(scratch.contents("target"), "new");
}

/// Runs the check in a child that is no superuser, for whom access rights hold: as the user nobody
/// when the tests run as root. Its exit status: 0 when it held.
int statusAsAnotherUser(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    const bool unprivileged =
        geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
    _exit(!unprivileged ? 3 : check() ? 0 : 1);
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StagedFiles, AFileOrDirectoryThatItsUserMayNotWriteIsRefused) {
  orbel::test::ScratchDirectory scratch;
  // The directory takes new files from anyone, so that only the rights of the files can refuse.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  std::ofstream(scratch.file("locked")) << "earlier";
  std::ofstream(scratch.file("open")) << "earlier";
  ASSERT_EQ(chmod(scratch.file("locked").c_str(), 0444), 0);
  ASSERT_EQ(chmod(scratch.file("open").c_str(), 0666), 0);
  fs::create_directory(scratch.file("shut"));
  std::ofstream(scratch.file("shut/inside")) << "earlier";
  ASSERT_EQ(chmod(scratch.file("shut/inside").c_str(), 0666), 0);
  ASSERT_EQ(chmod(scratch.file("shut").c_str(), 0555), 0);

  EXPECT_EQ(statusAsAnotherUser([&] {
              orbel::StagedFile locked(scratch.file("locked"));
              return !locked.open() && errno == EACCES && locked.refusedDirectory().empty();
            }),
            0);
  EXPECT_EQ(statusAsAnotherUser([&] {
              orbel::StagedFile inside(scratch.file("shut/inside"));
              return !inside.open() && errno == EACCES && inside.refusedDirectory() == scratch.file("shut");
            }),
            0);
  EXPECT_EQ(statusAsAnotherUser([&] {
              orbel::StagedFile open(scratch.file("open"));
              return open.open() && write(open.descriptor(), "new", 3) == 3 && open.commit();
            }),
            0);
  EXPECT_EQ(scratch.contents("locked"), "earlier");
  EXPECT_EQ(scratch.contents("shut/inside"), "earlier");
  EXPECT_EQ(scratch.contents("open"), "new");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"locked", "open", "shut"}));
  EXPECT_EQ(namesIn(scratch.file("shut")), std::set<std::string>{"inside"});
  chmod(scratch.file("shut").c_str(), 0755);
}

TEST(StagedFiles, AWritePastTheSizeLimitFailsAndLeavesTheTarget) {
  orbel::test::ScratchDirectory scratch;
  std::ofstream(scratch.file("target")) << "earlier";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    orbel::removeStagedFilesOnSignals();
    const rlimit limit{10, 10};
    orbel::StagedFile target(scratch.file("target"));
    if (!target.open() || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const std::string text(100, 'x');
    const ssize_t written = write(target.descriptor(), text.data(), text.size());
    const ssize_t more = write(target.descriptor(), text.data(), text.size());
    target.discard();
    _exit(written == 10 && more < 0 && errno == EFBIG ? 0 : 3);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"target"});
  EXPECT_EQ(scratch.contents("target"), "earlier");
}

}  // namespace
