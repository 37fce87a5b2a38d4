#include "utils/logging/binary_record.h"

#include "LogFixture.h"
#include "support/hex.h"
#include "utils/base/byte_cursor.h"

namespace {

using orbel::test::stderrOf;
using orbel::test::toHex;
using Type = LogElementType;

class BinaryRecord : public LogFixture {
 protected:
  std::string encode(uint8_t flags, const char* format, std::initializer_list<LogElement> elements) {
    const auto made = record(format, elements);
    made->seconds = 1;
    made->nanoseconds = 2;
    made->threadId = 3;
    uint32_t length;
    manager->writeRecord(prepareBinaryRecord(*made, flags, &length, manager->isDirect()));
    const std::string bytes = output();
    EXPECT_EQ(bytes.size(), length);
    return bytes;
  }

  static uint32_t wordAt(std::string_view bytes, size_t offset) {
    return orbel::ByteCursor(bytes, std::endian::native).seek(offset).u32();
  }

  const LogElement five = LogElement::holding(5, Type::Int32);
};

TEST_F(BinaryRecord, MatchesByteForByte) {
  const std::string stamp = "02ca9a3b000000000300000000000000070000000001000001000000";
  const std::string element = "040000000400000008000000100000000500000000000000";
  for (const LogOption threadMode : {LogOption::Off, LogOption::On}) {
    open(threadMode);
    EXPECT_EQ(toHex(encode(0, "%d\n", {five})),
              "314c000048000000" + stamp + "300000003000000030000000" + element);
    EXPECT_EQ(toHex(encode(0x88, "%d\n", {five})), "314c880058000000" + stamp + "300000003900000040000000" +
                                                       toHex("lib/unit") + "0025640a00000000" + element);
  }
}

TEST_F(BinaryRecord, ElementDataByType) {
  const std::string_view letters("abcdefghij", 8);
  for (const auto& [element, data] : std::initializer_list<std::pair<LogElement, const char*>>{
           {LogElement::referringTo(letters.substr(0, 5), Type::Text), "6162636465000000"},
           {LogElement::referringTo(letters, Type::BufferText), "61626364656667680000000000000000"},
           {LogElement::referringTo(letters, Type::UpperHex), "6162636465666768"},
           {LogElement::referringTo("", Type::Text), ""},
           {{9, Type::RawBytes, 0}, "0900000000000000"},
           {{~0ul, Type::Float, 4}, "ffffffff00000000"},
           {{~0ul, Type::InlineBytes, 200}, "ffffffffffffffff"},
           {{~0ul, Type::Tagged64, 0}, "ffffffffffffffff"}}) {
    const std::string bytes = encode(0, "", {element});
    EXPECT_EQ(toHex(bytes.substr(64)), data);
    EXPECT_EQ(wordAt(bytes, 56), bytes.size() - 64);
  }
  EXPECT_EQ(stderrOf([&] { encode(0, "", {{1, Type{77}, 500}}); }), "Type not really recognized: 77\n");
}

TEST_F(BinaryRecord, AnOversizedRecordStaysWellFormed) {
  open(LogOption::Off, 124);
  const std::string longText(200, 'x');
  std::string bytes;
  EXPECT_EQ(stderrOf([&] {
              bytes = encode(0x88, "%d\n", {five, LogElement::referringTo(longText, Type::Text), five});
            }),
            "TRUNCATED LENGTH 336 to 124\n");
  EXPECT_EQ(bytes, encode(0x88, "%d\n", {five}));

  stderrOf([&] { bytes = encode(0x88, longText.c_str(), {five}); });
  EXPECT_EQ(bytes.substr(57), longText.substr(0, 62) + '\0');
  EXPECT_EQ(wordAt(bytes, 4), 120u);
  EXPECT_EQ(wordAt(bytes, 32), 0u);
  EXPECT_EQ(wordAt(bytes, 44), 120u);
}

}  // namespace
