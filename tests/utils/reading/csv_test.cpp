#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/stderr_of.h"
#include "utils/reading/CSV_File.h"

namespace {

using orbel::test::stderrOf;
using testing::ElementsAre;
using testing::HasSubstr;

/// The fields of one line, split in a copy that has the spare byte after it.
std::vector<std::string> split(const CSV_File& reader, std::string line, int maximum = 8) {
  const size_t length = line.size();
  line += '#';
  char* fields[8];
  const int count = reader.splitFields(maximum, fields, line.data(), length);
  if (length > 0) {
    EXPECT_EQ(line[length], '\0');
  }
  std::vector<std::string> texts;
  for (int i = 0; i < std::min(count, maximum); ++i) texts.emplace_back(fields[i]);
  if (count > maximum) texts.push_back("+" + std::to_string(count - maximum));
  return texts;
}

TEST(CSV, SplitsFields) {
  using namespace std::string_literals;
  const CSV_File reader(-1, 1, ',');
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {R"(a,"b,c",d)", {"a", "b,c", "d"}},
      {R"("x\"y")", {"x\"y"}},
      {R"(x\y\"z)", {"x\\y\\z"}},
      {R"(ab"cd"ef)", {"abcdef"}},
      {R"(a,ab"cd"ef)", {"a", "abcdef"}},
      {R"(a,"bc)", {"a", "bc"}},
      {R"("a""b")", {"a\"b"}},
      {R"("say ""hi""","")", {"say \"hi\"", ""}},
      {R"("""")", {"\""}},
      {R"("a""","a"",""a"")", {"a\"", "a\",\"a\""}},
      {R"("",x"y"z,"x"y"z")", {"", "xyz", "xyz"}},
      {R"("a\nb\rc\td",e\nf)", {"a\nb\rc\\td", "e\\nf"}},
      {R"("\\"x)", {"\\x"}},
      {R"("x\\",5)", {"x\\", "5"}},
      {R"("a\\\"b\c")", {"a\\\"b\\c"}},
      {"", {}},
      {",", {"", ""}},
      {"a\0b,c"s, {"a", "b", "c"}},
      {"'a,b'", {"'a", "b'"}},
  };
  for (const Case& test : cases) EXPECT_EQ(split(reader, test.line), test.fields) << test.line;
  EXPECT_THAT(split(reader, "a,b,c,d", 2), ElementsAre("a", "b", "+2"));
  EXPECT_THAT(split(reader, "a,b", 0), ElementsAre("+2"));
}

TEST(CSV, ListsOfSeparatorsAndQuotes) {
  const CSV_File lists(-1, ";|", "'", 1);
  EXPECT_THAT(split(lists, R"(a;'b|c'|"d;e")"), ElementsAre("a", "b|c", "\"d", "e\""));
  const CSV_File unquoted(-1, ",", "", 1);
  EXPECT_THAT(split(unquoted, R"("a,b")"), ElementsAre("\"a", "b\""));

  std::string message = stderrOf([] {
    const CSV_File longLists(-1, "abcdefghij", "0123456789", 1);
    EXPECT_THAT(split(longLists, "9xgyh"), ElementsAre("9x", "yh"));
  });
  EXPECT_THAT(message, HasSubstr("WARNING Separator character list is too long: abcdefghij limit is 8\n"));
  EXPECT_THAT(message, HasSubstr("WARNING Quote character list is too long: 0123456789 limit is 8\n"));
}

/// Keeps the split data lines of a table.
class Table : public CSV_File {
 public:
  /// Read one byte at a time, a line end may be split between reads.
  explicit Table(const std::string& text, bool byteByByte = false) : CSV_File(descriptorWith(text), 1, ',') {
    if (byteByByte) {
      reader = [](Read_And_Process_File* self, char* destination, size_t) {
        return readFromDescriptor(self, destination, 1);
      };
    }
  }

  int headingParsed() override {
    rows.push_back({"heading " + std::to_string(fieldCount)});
    return 0;
  }
  int processLine(char* line, size_t length) override {
    char* fields[kMaxFields];
    const int count = splitFields(kMaxFields, fields, line, length);
    rows.emplace_back(fields, fields + count);
    return 0;
  }

  std::vector<std::vector<std::string>> rows;

 private:
  static int descriptorWith(const std::string& text) {
    const int fd = memfd_create("table", 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
  }
};

TEST(CSV, HeadingAndRows) {
  Table table("id,name,\"id\"\r\n1,a\n\n2,\"b,c\"");
  EXPECT_EQ(table.processLines(table.headingFlag), 4);
  EXPECT_THAT(table.rows, ElementsAre(ElementsAre("heading 3"), ElementsAre("1", "a"), ElementsAre(),
                                      ElementsAre("2", "b,c")));
  EXPECT_EQ(table.findField("id"), 0);
  EXPECT_EQ(table.findField("name"), 1);
  EXPECT_EQ(table.findField("nam"), -1);
  EXPECT_THAT(table.fieldNames(),
              ElementsAre(testing::StrEq("id"), testing::StrEq("name"), testing::StrEq("id")));
}

TEST(CSV, ACarriageReturnOutsideQuotesEndsALine) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b\r1,2\r3,4\r", {{"heading 2"}, {"1", "2"}, {"3", "4"}}},
      {"a,b\r\n1,\"x\ry\"\r2,3\r\n4", {{"heading 2"}, {"1", "x\ry"}, {"2", "3"}, {"4"}}},
      // A line end converted twice is one; two CRs are two.
      {"a\r\r\n1\r\r\n2\r\r3", {{"heading 1"}, {"1\r"}, {"2"}, {}, {"3"}}},
      // The quotes that hide a CR: doubled, after a backslash, or opened within a field.
      {"a\r\"x\"\"\r\",y\r\"\\\"\r\"\rb\"\r\"c\r", {{"heading 1"}, {"x\"\r", "y"}, {"\"\r"}, {"b\rc"}}},
      {"a\rb\r\r", {{"heading 1"}, {"b"}, {}}},
  };
  for (const Case& test : cases) {
    for (const bool inBytes : {false, true}) {
      Table table(test.text, inBytes);
      EXPECT_EQ(table.processLines(table.headingFlag), static_cast<int32_t>(test.rows.size()));
      EXPECT_EQ(table.rows, test.rows) << testing::PrintToString(test.text) << (inBytes ? " in bytes" : "");
    }
  }
}

TEST(CSV, WideHeadingsKeepTheirFirstNames) {
  std::string heading;
  for (int i = 0; i < 130; ++i) heading += "c" + std::to_string(i) + ",";
  Table table(heading + "\n");
  EXPECT_EQ(table.processLines(table.headingFlag), 1);
  EXPECT_EQ(table.fieldCount, 131);
  EXPECT_EQ(table.fieldNames().size(), 128U);
  EXPECT_EQ(table.findField("c127"), 127);
  EXPECT_EQ(table.findField("c128"), -1);
}

}  // namespace
