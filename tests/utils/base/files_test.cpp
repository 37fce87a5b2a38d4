#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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
  for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    orbel::test::ScratchDirectory scratch;
    std::ofstream(scratch.file("first")) << "earlier";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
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

TEST(StagedFiles, TheNewFileTakesThePermissionsOfTheOneItReplaces) {
  orbel::test::ScratchDirectory scratch;
  std::ofstream(scratch.file("target")) << "earlier";
  for (const auto& [before, after] : {std::pair{0640, 0640}, {04750, 0750}, {02775, 0775}, {01700, 0700}}) {
    SCOPED_TRACE(before);
    ASSERT_EQ(chmod(scratch.file("target").c_str(), before), 0);
    orbel::StagedFile target(scratch.file("target"));
    ASSERT_TRUE(target.open());
    ASSERT_EQ(write(target.descriptor(), "new", 3), 3);
    ASSERT_TRUE(target.commit());
    struct stat status {};
    ASSERT_EQ(stat(scratch.file("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(after));
    EXPECT_EQ(scratch.contents("target"), "new");
  }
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
