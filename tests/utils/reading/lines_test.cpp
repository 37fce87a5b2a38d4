#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"
#include "support/stderr_of.h"
#include "utils/reading/DelimitedScanner.h"
#include "utils/reading/Read_And_Process_File.h"

namespace {

using orbel::test::stderrOf;
using testing::ElementsAre;
using testing::HasSubstr;

/// A reader whose input arrives in the given pieces, one to a read; the piece "ERROR" is a failed read.
class Recorder : public Read_And_Process_File {
 public:
  explicit Recorder(std::vector<std::string> pieces)
      : Read_And_Process_File(-1, kOpenRead, &kPlay), pieces_(std::move(pieces)) {}

  int beginInput() override { return note("begin"); }
  int32_t endOfInput(int32_t count) override {
    note("end " + std::to_string(count));
    return count;
  }
  int processHeading(char* line, size_t length) override {
    note("heading " + std::string(line, length));
    return headingResult;
  }
  int processLine(char* line, size_t length) override {
    line[length] = '\0';  // The byte after every line belongs to the hook.
    return note("line " + std::string(line));
  }
  int processBlock(char* block, size_t size) override { return note("block " + std::string(block, size)); }

  std::vector<std::string> events;
  int headingResult = kHeadingIsAlsoData;

 private:
  int note(const std::string& event) {
    events.push_back(event);
    return 0;
  }

  static int32_t play(Read_And_Process_File* reader, char* destination, size_t count) {
    auto& self = static_cast<Recorder&>(*reader);
    if (self.next_ == self.pieces_.size()) return 0;
    std::string& piece = self.pieces_[self.next_];
    if (piece == "ERROR") {
      ++self.next_;
      return -5;
    }
    const size_t taken = std::min(count, piece.size());
    std::memcpy(destination, piece.data(), taken);
    piece.erase(0, taken);
    if (piece.empty()) ++self.next_;
    return static_cast<int32_t>(taken);
  }
  static constexpr ReaderFunction kPlay = play;

  std::vector<std::string> pieces_;
  size_t next_ = 0;
};

TEST(Lines, AreCutAtLineEnds) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a\r\nb\n"}, {"begin", "line a", "line b", "end 2"}},
      {{"a\rb\n"}, {"begin", "line a\rb", "end 1"}},
      {{"a\r\r\n"}, {"begin", "line a\r", "end 1"}},
      {{"\n"}, {"begin", "line ", "end 1"}},
      {{"a\nb"}, {"begin", "line a", "line b", "end 2"}},
      {{"a", "b\nc", "d\r", "\n", "e"}, {"begin", "line ab", "line cd", "line e", "end 3"}},
      // A short line after a long one in the same read has its end before where the long one's search
      // stopped.
      {{"xxxxxxxx", "xx\nb\n", "c\n"}, {"begin", "line xxxxxxxxxx", "line b", "line c", "end 3"}},
  };
  for (const Case& test : cases) {
    Recorder reader(test.pieces);
    EXPECT_EQ(reader.processLines(), static_cast<int32_t>(test.events.empty() ? 0 : test.events.size() - 2));
    EXPECT_EQ(reader.events, test.events);
  }
}

TEST(Lines, TheFirstCanBeAHeading) {
  Recorder also({"h\nx\n"});
  EXPECT_EQ(also.processLines(Read_And_Process_File::kFirstLineIsHeading), 2);
  EXPECT_THAT(also.events, ElementsAre("begin", "heading h", "line h", "line x", "end 2"));

  Recorder only({"h", "\nx\n"});
  only.headingResult = 0;
  EXPECT_EQ(only.processLines(Read_And_Process_File::kFirstLineIsHeading), 2);
  EXPECT_THAT(only.events, ElementsAre("begin", "heading h", "line x", "end 2"));
}

TEST(Lines, ALineFillsTheBufferAtMost) {
  const std::string longest(Read_And_Process_File::kBufferSize - 1, 'x');
  Recorder fits({"a\n", longest + "\n", "b"});
  EXPECT_EQ(fits.processLines(), 3);
  EXPECT_EQ(fits.events[2], "line " + longest);

  Recorder unterminated({longest});
  EXPECT_EQ(unterminated.processLines(), 1);

  // One byte over, with or without its newline, and more.
  for (const std::string& over : {longest + "x\n", longest + "x", longest + "xx\nb\n"}) {
    Recorder tooLong({"a\n", over});
    tooLong.inputName = "t.csv";
    EXPECT_THAT(stderrOf([&] { EXPECT_EQ(tooLong.processLines(), -1); }),
                HasSubstr("ERROR Line 2 of \"t.csv\" is longer than the limit of 65535 bytes"));
    EXPECT_THAT(tooLong.events, ElementsAre("begin", "line a"));
  }
}

TEST(Lines, ARaisedLimitGrowsTheBuffer) {
  const std::string longest(3 * Read_And_Process_File::kBufferSize, 'x');
  Recorder grows({"a\n", longest + "\n", longest, "\nb"});
  grows.maxLineLength = longest.size();
  EXPECT_EQ(grows.processLines(), 4);
  EXPECT_THAT(grows.events,
              ElementsAre("begin", "line a", "line " + longest, "line " + longest, "line b", "end 4"));

  Recorder tooLong({"a\n", longest + "x\n"});
  tooLong.maxLineLength = longest.size();
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(tooLong.processLines(), -1); }),
              HasSubstr("is longer than the limit of 196608 bytes"));
}

/// Hands on one long line a byte to a read, as a pipe may, then its newline.
class Trickle : public Read_And_Process_File {
 public:
  explicit Trickle(size_t length) : Read_And_Process_File(-1, kOpenRead, &kDrip), left_(length + 1) {
    maxLineLength = length;
  }
  int processLine(char* /*line*/, size_t length) override {
    taken = length;
    return 0;
  }
  size_t taken = 0;

 private:
  static int32_t drip(Read_And_Process_File* reader, char* destination, size_t /*count*/) {
    auto& self = static_cast<Trickle&>(*reader);
    if (self.left_ == 0) return 0;
    *destination = --self.left_ == 0 ? '\n' : 'x';
    return 1;
  }
  static constexpr ReaderFunction kDrip = drip;
  size_t left_;
};

TEST(Lines, ALineThatArrivesInSmallReadsIsSearchedOnce) {
  // Searched again from its start after each read, these 8 MiB would take many minutes; searched once, a
  // moment.
  constexpr size_t kLength = size_t{8} << 20;
  constexpr unsigned kGenerousSeconds = 60;
  EXPECT_EXIT(
      {
        alarm(kGenerousSeconds);
        Trickle reader(kLength);
        std::_Exit(reader.processLines() == 1 && reader.taken == kLength ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Lines, AReadErrorFailsTheDrive) {
  Recorder later({"a\nb", "ERROR", "c\n"});
  later.inputName = "t.csv";
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(later.processLines(), -1); }),
              HasSubstr("ERROR Could not read \"t.csv\": Input/output error"));
  EXPECT_THAT(later.events, ElementsAre("begin", "line a"));

  Recorder first({"ERROR"});
  stderrOf([&] { EXPECT_EQ(first.processLines(), -5); });
  EXPECT_THAT(first.events, ElementsAre());
}

TEST(Blocks, WholeBlocksOnly) {
  Recorder reader({"0123456789abc", "defghijABCDE"});
  EXPECT_EQ(reader.processBlocks(10), 2);
  EXPECT_THAT(reader.events, ElementsAre("begin", "block 0123456789", "block abcdefghij", "end 2"));

  Recorder empty({});
  EXPECT_EQ(empty.processBlocks(10), 0);
  EXPECT_THAT(empty.events, ElementsAre());

  Recorder failing({"0123456789", "ERROR"});
  stderrOf([&] { EXPECT_EQ(failing.processBlocks(10), -1); });
  EXPECT_THAT(failing.events, ElementsAre("begin", "block 0123456789"));
}

TEST(Reading, ZeroBytesAreRefused) {
  Recorder reader({"abc"});
  char byte;
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(reader.readBytes(&byte, 0), 0); }),
              HasSubstr("WARNING Asked for zero bytes"));
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(readFromDescriptor(&reader, &byte, 0), 0); }),
              HasSubstr("zero bytes"));
}

class Files : public testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(scratch.file(name)) << text;
  }

  orbel::test::ScratchDirectory scratch;
};

TEST_F(Files, OpenByName) {
  EXPECT_EQ(openFileByName("--stdin", kOpenCreate), 0);
  EXPECT_EQ(openFileByName("--stdout", kOpenRead), 1);
  EXPECT_EQ(openFileByName("--stderr", kOpenCreate), 2);
  EXPECT_FALSE(std::filesystem::exists("--stderr"));

  EXPECT_EQ(openFileByName(scratch.file("absent").c_str(), kOpenWrite), -1);
  EXPECT_EQ(openFileByName(scratch.file("absent").c_str(), kOpenRead), -1);
  for (const auto& [mode, text] : {std::pair{kOpenCreate, "ab"}, {kOpenAppend, "c"}, {kOpenWrite, "x"}}) {
    const int fd = openFileByName(scratch.file("file").c_str(), mode);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text, 1), 1);
    EXPECT_EQ(closeFile(fd), 0);
  }
  EXPECT_EQ(scratch.contents("file"), "xc");
  const int fd = openFileByName(scratch.file("file").c_str(), 0x77);
  EXPECT_EQ(::write(fd, "y", 1), -1);
  EXPECT_EQ(closeFile(fd), 0);
  EXPECT_EQ(closeFile(-1), -1);
}

TEST_F(Files, SearchAlongPaths) {
  std::filesystem::create_directories(scratch.file("a"));
  std::filesystem::create_directories(scratch.file("b"));
  write("b/f.x", "");
  write("b/g", "");
  const std::string directories = scratch.file("a") + ":" + scratch.file("b") + "/";
  char found[256];
  EXPECT_EQ(findFileOnPath(found, directories, "f", ".x:"),
            static_cast<int>(scratch.file("b/f.x").size()) + 1);
  EXPECT_EQ(found, scratch.file("b/f.x"));
  EXPECT_EQ(findFileOnPath(found, directories, "h:g", ".y::"),
            static_cast<int>(scratch.file("b/g").size()) + 1);
  EXPECT_EQ(found, scratch.file("b/g"));
  EXPECT_EQ(findFileOnPath(found, directories, "f", ".x:"), findFileOnPath(found, directories, "f", ".x"));
  EXPECT_EQ(findFileOnPath(found, directories, "f", ""), -1);

  std::filesystem::current_path(scratch.file("b"));
  EXPECT_EQ(findFileOnPath(found, "", "f.x", ""), 4);
  EXPECT_STREQ(found, "f.x");
  char small[8];
  EXPECT_EQ(findFileOnPath(small, directories, "f", ".x"), -1);
}

TEST_F(Files, SelectorsChooseByTheFirstBytes) {
  write("long", "MAGIC-0123456789");
  write("short", "MAGIC");
  constexpr ReaderFunction kOther = [](Read_And_Process_File*, char*, size_t) { return 0; };
  const ReaderSelector table[] = {
      {kOther, {}, 7, 0x1F, "MAGIX"},
      {kOther, {}, 8, 0x1F, "MAGIC"},
      {kOther, {}, 9, 0, ""},
      {nullptr, {}, 0, 0, ""},
  };
  EXPECT_EQ(matchPrefix(table[0], "MAGIC-0123456789"), 0xF);
  EXPECT_EQ(matchPrefix(table[2], "MAGIC-0123456789"), 0);
  EXPECT_EQ(findReaderSelector(scratch.file("long").c_str(), table), &table[1]);
  EXPECT_EQ(findReaderSelector(scratch.file("short").c_str(), table), nullptr);
  EXPECT_EQ(findReaderSelector(scratch.file("absent").c_str(), table), nullptr);
  EXPECT_EQ(findReaderSelector(scratch.file("long").c_str(), table + 2), &table[2]);

  const Read_And_Process_File chosen(scratch.file("long").c_str(), kOpenSelectReader, table);
  EXPECT_EQ(chosen.mode, 8U);
  EXPECT_EQ(chosen.reader, kOther);
  const Read_And_Process_File plain(scratch.file("short").c_str(), kOpenSelectReader, table);
  EXPECT_EQ(plain.mode, kOpenSelectReader);
  EXPECT_EQ(plain.reader, readFromDescriptor);
  EXPECT_GE(plain.fd, 0);
  const Read_And_Process_File unread(scratch.file("long").c_str(), kOpenRead, table);
  EXPECT_EQ(unread.reader, readFromDescriptor);
  EXPECT_EQ(Read_And_Process_File("", kOpenRead).fd, -1);
  EXPECT_EQ(Read_And_Process_File(scratch.file("absent").c_str(), kOpenSelectReader, table).fd, -1);
}

/// Records of the form <<N>> followed by N bytes.
class Packets : public DelimitedScanner {
 public:
  Packets(ReadBuffer& input, State afterRecord) : DelimitedScanner(input, "<<", ">>", afterRecord) {}

  int32_t headerFound(const char* header, size_t length) override {
    found.push_back(std::string(header, length));
    return std::stoi(std::string(header + 2, length - 4));
  }
  void payloadFound(const char* payload) override { found.push_back(std::string(payload, payloadLength)); }

  std::vector<std::string> found;
};

TEST(DelimitedScanner, FindsHeadersAndPayloads) {
  char storage[64];
  ReadBuffer input({storage, sizeof storage}, ReadBuffer::kBorrowed);
  const auto feed = [&](std::string_view text) {
    std::memcpy(input.data + input.end, text.data(), text.size());
    input.end += text.size();
  };
  Packets packets(input, DelimitedScanner::State::SeekStart);
  feed("junk<<3>>ab");
  EXPECT_EQ(packets.scan(), 1);
  feed("c<<0>><<1>>");
  EXPECT_EQ(packets.scan(), 2);
  EXPECT_THAT(packets.found, ElementsAre("<<3>>", "abc", "<<0>>", "<<1>>"));
  feed("d<<2");
  EXPECT_EQ(packets.scan(), -1);
  EXPECT_EQ(input.unread(), "<<2");

  Packets once(input, DelimitedScanner::State::Stopped);
  feed(">>xy<<5>>");
  EXPECT_EQ(once.scan(), 1);
  EXPECT_EQ(input.unread(), "<<5>>");
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(once.scan(), -1); }), HasSubstr("ERROR Bad scan state=0"));

  char fixedStorage[16];
  ReadBuffer fixed({fixedStorage, sizeof fixedStorage}, ReadBuffer::kFixed);
  std::memcpy(fixed.data, "<<1>>z<<1>>", 11);
  fixed.end = 11;
  Packets paused(fixed, DelimitedScanner::State::Payload);
  EXPECT_EQ(paused.scan(), 1);
  EXPECT_EQ(fixed.pos, 6U);
  paused.state = DelimitedScanner::State::SeekStart;
  EXPECT_EQ(paused.scan(), 1);
  EXPECT_EQ(paused.scan(), 0);
}

}  // namespace
