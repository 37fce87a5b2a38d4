#include <gmock/gmock.h>

#include "support/value_testing.h"
#include "types/encoding/ZEMencode.h"
#include "types/encoding/sample_value.h"
#include "zem/net/abridged_message.h"

namespace orbel::test {
namespace {

class Abridged : public testing::Test {
 protected:
  Abridged() {
    ZEMregisterEncodings();
    runtimeInitialized = 1;
  }

  static std::unique_ptr<ZEMtype> abridged(const ZEMtype& value, size_t cut = 0) {
    const std::string bytes(encodeToString(value, kPlainEncoding).value().view());
    MemoryBytes plain(std::string_view(bytes).substr(0, bytes.size() - cut));
    return decodeAbridged(plain);
  }
};

TEST_F(Abridged, KeepsEveryKindOfShortValue) {
  const ZEMtype sample = sampleValue();
  EXPECT_EQ(*abridged(sample), sample);
  EXPECT_EQ(*abridged(ZEMstring(std::string(kAbridgedStringBytes, 'x'))),
            ZEMtype(ZEMstring(std::string(kAbridgedStringBytes, 'x'))));
}

TEST_F(Abridged, ReadsLongStringsAndNumbersAsNil) {
  ZEMtype request = sampleValue();
  request["data"] = ZEMarray::of({"name", ZEMstring(std::string(kAbridgedStringBytes + 1, 'x'))});
  request["number"] = fixed(("1." + std::string(kAbridgedStringBytes, '7')).c_str());
  ZEMtype expected = sampleValue();
  expected["data"] = ZEMarray::of({"name", ZEMtype()});
  expected["number"] = ZEMtype();
  EXPECT_EQ(*abridged(request), expected);
}

TEST_F(Abridged, RefusesWhatIsNoWholeEncoding) {
  EXPECT_EQ(abridged(sampleValue(), 1), nullptr);
  const ZEMstring compressedBytes = encodeToString(sampleValue(), kCompressedEncoding).value();
  MemoryBytes compressed(compressedBytes.view());
  EXPECT_EQ(decodeAbridged(compressed), nullptr);
  const std::string unknownTag = std::string("\0\0\0\1", 4) + '\x63';
  MemoryBytes unknown(unknownTag);
  EXPECT_EQ(decodeAbridged(unknown), nullptr);
}

}  // namespace
}  // namespace orbel::test
