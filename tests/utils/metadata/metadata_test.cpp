#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"
#include "support/stderr_of.h"
#include "utils/metadata/fields.h"
#include "utils/metadata/reader.h"
#include "utils/metadata/writer.h"

namespace {

using orbel::test::stderrOf;
using testing::ElementsAre;
using testing::HasSubstr;

using Description = UniversalMetaData_FieldDescription;

std::string bytesOf(const auto& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

/// Little-endian numbers of the given widths, written by hand.
std::string little(std::initializer_list<std::pair<uint64_t, int>> numbers) {
  std::string bytes;
  for (const auto& [value, width] : numbers) {
    for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

class Files : public testing::Test {
 protected:
  orbel::test::ScratchDirectory scratch;
  const Description fields[2] = {{1, SMV_TYPE_UINT32, 0, 4, {}, "n"}, {2, SMV_TYPE_STRING, 4, 4, {}, "s"}};
  const std::string descriptionBytes = little({{1, 1}, {SMV_TYPE_UINT32, 1}, {0, 2}, {4, 2}, {0, 2}}) +
                                       std::string("n") + std::string(15, '\0') +
                                       little({{2, 1}, {SMV_TYPE_STRING, 1}, {4, 2}, {4, 2}, {0, 2}}) +
                                       std::string("s") + std::string(15, '\0');
};

TEST_F(Files, WriteFixedRecords) {
  const char first[8] = {7, 0, 0, 0, 'a', 'b', 0, 0};
  const char second[8] = {9, 0, 0, 0, 'c', 0, 0, 0};
  const void* records[] = {first, second};
  const std::string target = scratch.file("out.metadata");
  EXPECT_EQ(writeMetaDataFile(2, fields, "LONGMAGIC", target.c_str(), 2, records, 8), 24 + 48 + 16);
  EXPECT_EQ(scratch.contents("out.metadata"),
            "LONGMAGI" + little({{24, 1}, {24, 1}, {2, 2}, {8, 2}, {0, 2}, {2, 4}, {0, 4}}) +
                descriptionBytes + std::string(first, 8) + std::string(second, 8));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);

  EXPECT_EQ(writeMetaDataFile(2, fields, "XY", target.c_str(), 0, nullptr, 8), 24 + 48);
  EXPECT_EQ(scratch.contents("out.metadata").substr(0, 16),
            std::string("XY\0\0\0\0\0\0\x18\x18\x02\0\x08\0\0\0", 16));
  EXPECT_EQ(std::filesystem::file_size(target), 72U);

  UniversalMetaData_ReferenceFileHeader header;
  EXPECT_EQ(readMetaDataHeader(&header, target.c_str()), 0);
  EXPECT_EQ(bytesOf(header), scratch.contents("out.metadata").substr(0, 24));
  std::ofstream(scratch.file("short")) << std::string(23, 'x');
  EXPECT_EQ(readMetaDataHeader(&header, scratch.file("short").c_str()), -1);
  EXPECT_EQ(readMetaDataHeader(&header, scratch.file("absent").c_str()), -1);
}

TEST_F(Files, WriteVariableRecords) {
  const std::string record = little({{24, 2}, {1, 1}, {0, 5}, {2, 8}}) + "xyz" + std::string(5, '\0');
  const void* records[] = {record.data(), record.data(), nullptr};
  const std::string target = scratch.file("out.metadata");
  EXPECT_EQ(writeMetaDataFile(2, fields, "METADATA", target.c_str(), 2, records, 0), 24 + 48 + 48);
  EXPECT_EQ(scratch.contents("out.metadata").substr(72), record + record);

  std::ofstream(target) << "old";
  const std::string temporary = target + "." + std::to_string(getpid()) + ".tmp";
  EXPECT_THAT(
      stderrOf([&] { EXPECT_EQ(writeMetaDataFile(2, fields, "M", target.c_str(), 3, records, 0), -1); }),
      HasSubstr("ERROR Cannot write variable length record 2 that is not subclass of "
                "UniversalMetaData_ReferenceRecordHeader\n"));
  EXPECT_EQ(scratch.contents("out.metadata"), "old");
  EXPECT_EQ(std::filesystem::file_size(temporary), 24U + 48 + 48);
}

TEST_F(Files, WriteFailuresLeaveTheTarget) {
  const char record[8] = {};
  const void* records[] = {record};
  EXPECT_THAT(
      stderrOf([&] {
        EXPECT_EQ(writeMetaDataFile(2, fields, "M", scratch.file("no/out").c_str(), 1, records, 8), -1);
      }),
      HasSubstr("ERROR Could not create \"" + scratch.file("no/out") + "." + std::to_string(getpid()) +
                ".tmp\" to output meta data: No such file or directory\n"));

  std::filesystem::create_directories(scratch.file("folder/inside"));
  EXPECT_THAT(stderrOf([&] {
                EXPECT_EQ(writeMetaDataFile(2, fields, "M", scratch.file("folder").c_str(), 1, records, 8),
                          -1);
              }),
              HasSubstr("ERROR Could not rename"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.file("folder/inside")));

  EXPECT_THAT(stderrOf([&] {
                EXPECT_EQ(writeMetaDataFile(2, fields, "M", scratch.file("big").c_str(), 1, records, 65536),
                          -1);
              }),
              HasSubstr("65535"));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("big")));
}

/// Stores what the printer is given, one text to a call.
int note(const Description* field, const Description* known, const void* record, uint32_t number,
         void* context) {
  auto& calls = *static_cast<std::vector<std::string>*>(context);
  std::string call = std::to_string(number) + (field != nullptr ? std::string(" ") + field->name : " end");
  if (known != nullptr) call += std::string(" known ") + known->name;
  if (field != nullptr && record != nullptr)
    call += " = " + std::to_string(static_cast<const char*>(record)[field->offset]);
  calls.push_back(call + (record == nullptr ? " absent" : ""));
  return 0;
}

TEST_F(Files, WalkWithKnownFields) {
  const char first[8] = {7, 0, 0, 0, 'a', 0, 0, 0};
  const char second[8] = {9, 0, 0, 0, 'c', 0, 0, 0};
  const void* records[] = {first, second};
  const std::string file = scratch.file("in.metadata");
  ASSERT_GT(writeMetaDataFile(2, fields, "WALK", file.c_str(), 2, records, 8), 0);

  const Description known[] = {{1, SMV_TYPE_UINT32, 0, 4, {}, "N"},
                               {0x81, SMV_TYPE_INT32, 0, 4, {}, "extra"}};
  std::vector<std::string> calls;
  uint32_t count = 99;
  EXPECT_TRUE(dumpMetaDataFile(file.c_str(), &count, note, &calls, {"WALK", known}));
  EXPECT_EQ(count, 2U);
  EXPECT_THAT(calls, ElementsAre("0 n known N = 7", "0 end known extra absent", "0 end", "1 n known N = 9",
                                 "1 end known extra absent", "1 end"));

  calls.clear();
  EXPECT_THAT(stderrOf([&] {
                EXPECT_FALSE(dumpMetaDataFile(file.c_str(), &count, note, &calls, {"OTHER", {}}));
              }),
              HasSubstr("ERROR Wrong magic number for Meta Data in " + file));
  EXPECT_EQ(count, 0U);
  EXPECT_THAT(calls, ElementsAre());
  const auto mapped = mapMetaDataFile(file.c_str());
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->view.header().totalRecords, 2U);
  EXPECT_EQ(mapped->view.firstRecord()[0], 7);
}

/// Converts a field of the given type and bytes into a field of another, over a destination of `junk`.
std::string convert(uint8_t fromType, const std::string& from, uint8_t toType, uint16_t toLength) {
  const Description source{1, fromType, 2, static_cast<uint16_t>(from.size()), {}, "a"};
  const Description destination{1, toType, 1, toLength, {}, "b"};
  const std::string sourceRecord = "--" + from;
  std::string record(toLength + 2u, '~');
  EXPECT_EQ(convertMetaDataField(&source, &destination, sourceRecord.data(), record.data()), 1);
  EXPECT_EQ(record.front(), '~');
  EXPECT_EQ(record.back(), '~');
  return record.substr(1, toLength);
}

std::string text(std::string_view characters, size_t length) {
  std::string field(characters);
  field.resize(length, '\0');
  return field;
}

TEST(Convert, BetweenTypes) {
  const std::string seven = little({{7, 4}});
  const std::string fixed15 = little({{15, 8}, {1, 4}});
  const std::string fixed2 = little({{2, 8}, {0, 4}});
  const std::string cboe = std::string("\x02") + std::string("\0\0\0\x0f", 4);
  const std::string bigCboe = std::string("\x09") + std::string("\xee\x6b\x28\x00", 4);
  const std::string nan = bytesOf(std::numeric_limits<double>::quiet_NaN());
  struct Case {
    uint8_t from;
    std::string bytes;
    uint8_t to;
    uint16_t length;
    std::string expected;
  };
  const Case cases[] = {
      {SMV_TYPE_INT32, seven, SMV_TYPE_STRING, 8, text("7", 8)},
      {SMV_TYPE_INT32, seven, SMV_TYPE_STRING, 1, "7"},
      {SMV_TYPE_INT32, little({{uint64_t(-12), 4}}), SMV_TYPE_STRING, 4, text("-12", 4)},
      {SMV_TYPE_UINT64, little({{~0ULL, 8}}), SMV_TYPE_STRING, 20, "18446744073709551615"},
      {SMV_TYPE_STRING, text("7", 8), SMV_TYPE_UINT32, 4, seven},
      {SMV_TYPE_STRING, text("12.5", 8), SMV_TYPE_INT32, 4, little({{12, 4}})},
      {SMV_TYPE_STRING, text("12.5", 8), SMV_TYPE_FIXED, 12, little({{125, 8}, {1, 4}})},
      {SMV_TYPE_STRING, text("12.5", 8), SMV_TYPE_DOUBLE, 8, bytesOf(12.5)},
      {SMV_TYPE_INT64, little({{~0ULL, 8}}), SMV_TYPE_UINT32, 4, little({{0xFFFFFFFF, 4}})},
      {SMV_TYPE_UINT32, little({{0x1234, 4}}), SMV_TYPE_UNSIGNED, 1, "\x34"},
      {SMV_TYPE_DOUBLE, bytesOf(1e30), SMV_TYPE_INT32, 4, little({{0x7FFFFFFF, 4}})},
      {SMV_TYPE_DOUBLE, bytesOf(-2.9), SMV_TYPE_INT64, 8, little({{uint64_t(-2), 8}})},
      {SMV_TYPE_DOUBLE, nan, SMV_TYPE_INT64, 8, little({{0, 8}})},
      {SMV_TYPE_FLOAT, bytesOf(300.0F), SMV_TYPE_UNSIGNED, 1, "\xff"},
      {SMV_TYPE_DOUBLE, bytesOf(0.25), SMV_TYPE_STRING, 8, text("0.25", 8)},
      {SMV_TYPE_FIXED, fixed15 + "zzzz", SMV_TYPE_DOUBLE, 8, bytesOf(1.5)},
      {SMV_TYPE_FIXED, fixed15, SMV_TYPE_FLOAT, 4, bytesOf(1.5F)},
      {SMV_TYPE_FIXED, fixed15, SMV_TYPE_STRING, 4, text("1.5", 4)},
      {SMV_TYPE_FIXED, fixed2, SMV_TYPE_STRING, 4, text("2.", 4)},
      {SMV_TYPE_FIXED, fixed15, SMV_TYPE_CBOE_DECIMAL, 5, std::string("\xff\0\0\0\x0f", 5)},
      {SMV_TYPE_INT32, seven, SMV_TYPE_CBOE_DECIMAL, 5, std::string("\0\0\0\0\x07", 5)},
      {SMV_TYPE_CBOE_DECIMAL, cboe, SMV_TYPE_INT64, 8, little({{1500, 8}})},
      {SMV_TYPE_CBOE_DECIMAL, bigCboe, SMV_TYPE_UINT64, 8, little({{4'000'000'000'000'000'000ULL, 8}})},
      {SMV_TYPE_CBOE_DECIMAL, std::string("\xfe\0\0\x05\xdc", 5), SMV_TYPE_FIXED, 12,
       little({{1500, 8}, {2, 4}})},
      {SMV_TYPE_CHAR, "A", SMV_TYPE_UINT32, 4, little({{65, 4}})},
      {SMV_TYPE_CHAR, "A", SMV_TYPE_STRING, 3, text("A", 3)},
      {SMV_TYPE_STRING, "abcdefgh", SMV_TYPE_STRING, 4, "abcd"},
      {SMV_TYPE_STRING, "ab", SMV_TYPE_STRING, 4, text("ab", 4)},
      {SMV_TYPE_UINT32, seven, 99, 3, "~~~"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(convert(test.from, test.bytes, test.to, test.length), test.expected)
        << int{test.from} << " to " << int{test.to};
  }
}

TEST(Convert, WithoutSourceOrDescriptions) {
  const Description field{1, SMV_TYPE_UINT32, 0, 4, {}, "a"};
  char record[4] = {1, 2, 3, 4};
  EXPECT_EQ(convertMetaDataField(&field, &field, nullptr, record), 1);
  EXPECT_EQ(std::string(record, 4), std::string(4, '\0'));
  EXPECT_EQ(convertMetaDataField(nullptr, &field, record, record), 0);
  EXPECT_EQ(convertMetaDataField(&field, nullptr, record, record), 0);
}

}  // namespace
