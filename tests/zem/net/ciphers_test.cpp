#include <sstream>

#include "support/hex.h"
#include "support/stderr_of.h"
#include "zem/net/domain_keys.h"
#include "zem/net/net_fixture.h"
#include "zem/net/public_keys.h"
#include "zem/net/random_bytes.h"

namespace orbel::test {
namespace {

constexpr char kCounting[] = "000102030405060708090a0b0c0d0e0f";

// From a separate computation of the algorithms.
constexpr char kPrivateValue[] = "000fa9993e364706816aba3e25717850c26c9cd0d89d0d3ced9bec10a777aec2";
constexpr char kPublicKey[] = "0010441881e5a31bbebc0ad6ee96015d479d67dcc0929f4f29be94965b1f96d88fa9";
constexpr char kMessage[] = "00107e61a086be016cca7d6fcbd9074ffe7e0535b0e31272f3c296f6c40be3abce00";
constexpr char kKeyText[] = "00c0f4d4956154640e31aadff9276f8b";

ZEMstring bytes(std::string_view hex) { return ZEMstring(fromHex(hex)); }
std::string hex(const std::optional<ZEMstring>& string) { return string ? toHex(string->view()) : "none"; }

class Ciphers : public NetTest {
 protected:
  void takeSlots() {
    cipher.reset(ZEMinitCipher(ZEMstring(kCounting)));
    encryptKey.reset(ZEMmakeEncryptKey(ZEMstring(kKeyText)));
    decryptKey.reset(ZEMmakeDecryptKey(ZEMstring(std::string(kKeyText) + "ignored")));
  }

  ZEMstring encrypted(ZEMstring text) {
    EXPECT_EQ(ZEMencryptString(cipher.get(), encryptKey.get(), text, text), 0);
    return text;
  }

  ZEMstring decrypted(ZEMstring text) {
    EXPECT_EQ(ZEMdecryptString(cipher.get(), decryptKey.get(), text, text), 0);
    return text;
  }

  CipherSlot cipher;
  KeySlot encryptKey;
  KeySlot decryptKey;
};

TEST_F(Ciphers, BlocksArePaddedAndNotChained) {
  takeSlots();
  const std::string block = "194afdbe9dd6b9f2eb7fec3c3b676591";
  EXPECT_EQ(hex(encrypted(ZEMstring("abc"))), block);
  EXPECT_EQ(hex(encrypted(bytes("61626300000000000000000000000003616263"))), block + block);
  for (const size_t length : {0, 15, 16, 17, 100}) {
    const ZEMstring plain(std::string(length, 'x'), ZEMstringKind::Binary);
    const ZEMstring sealed = encrypted(plain);
    EXPECT_EQ(sealed.length(), length / 16 * 16 + 16);
    EXPECT_EQ(sealed.kind(), ZEMstringKind::Binary);
    EXPECT_EQ(decrypted(sealed), plain);
    EXPECT_EQ(decrypted(sealed).kind(), ZEMstringKind::Text);
  }
}

TEST_F(Ciphers, LargeCountByteLengthensWithZeros) {
  takeSlots();
  const std::string block = "0102030405060708090a0b0c0d0e0f12";
  EXPECT_EQ(hex(decrypted(encrypted(bytes(block)).substring(0, 16))), block + "0000");
}

TEST_F(Ciphers, RefusalsLeaveTheOutput) {
  takeSlots();
  const ZEMstring block = bytes(kCounting);
  ZEMstring out("untouched");
  EXPECT_EQ(ZEMdecryptString(cipher.get(), decryptKey.get(), ZEMstring(""), out), -1);
  EXPECT_EQ(ZEMdecryptString(cipher.get(), decryptKey.get(), block.concat(out), out), -1);
  EXPECT_EQ(ZEMdecryptString(cipher.get(), encryptKey.get(), block, out), -1);
  EXPECT_EQ(ZEMencryptString(cipher.get(), decryptKey.get(), block, out), -1);
  for (const int32_t bad : {-1, 19, 100}) {
    EXPECT_EQ(ZEMencryptString(bad, encryptKey.get(), block, out), -1);
    EXPECT_EQ(ZEMencryptString(cipher.get(), bad, block, out), -1);
  }
  EXPECT_EQ(out, "untouched");
}

TEST_F(Ciphers, TablesGiveTheLowestFreeSlot) {
  const ZEMstring text(kCounting);
  std::array<CipherSlot, 20> ciphers;
  std::array<KeySlot, 100> keys;
  for (CipherSlot& slot : ciphers) slot.reset(ZEMinitCipher(text));
  for (KeySlot& slot : keys) slot.reset(ZEMmakeEncryptKey(text));
  EXPECT_EQ(ZEMinitCipher(text), -1);
  EXPECT_EQ(ZEMmakeDecryptKey(text), -1);
  EXPECT_EQ(ZEMreleaseCipher(7), 0);
  EXPECT_EQ(ZEMreleaseCipher(7), 0);
  EXPECT_EQ(ZEMinitCipher(text), 7);
  EXPECT_EQ(ZEMreleaseCipher(20), -1);
  EXPECT_EQ(ZEMreleaseKey(-1), -1);
}

TEST_F(Ciphers, BadTextsTakeNoSlot) {
  const ZEMstring tooShort(kCounting + 1);
  EXPECT_EQ(stderrOf([&] {
              EXPECT_EQ(ZEMinitCipher(tooShort), -1);
              EXPECT_EQ(ZEMmakeDecryptKey(tooShort), -1);
            }),
            "cipherInit returns -7\nmakeKey (encrypt) rc=-2 len=31\n");
  expectAllSlotsFree();
}

TEST(RandomBytes, LengthFollowsTheBits) {
  const std::pair<int, size_t> cases[] = {{-1, 128}, {0, 128}, {7, 0}, {130, 16}, {1024, 128}, {2000, 128}};
  for (const auto& [bits, length] : cases) EXPECT_EQ(ZEMrandomBytes(bits).length(), length);
  EXPECT_NE(ZEMrandomBytes(128), ZEMrandomBytes(128));
}

// FIPS 180-1, appendix A and B, and RFC 1321, appendix A.5.
TEST(PublicKeys, PublishedDigests) {
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex(ZEMsha1String(ZEMstring("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(ZEMsha1String(ZEMstring(twoBlocks))), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(ZEMmd5String(ZEMstring(""))), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex(ZEMmd5String(ZEMstring("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(ZEMmd5String(ZEMstring("message digest"))), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(PublicKeys, KnownExchange) {
  EXPECT_EQ(hex(ZEMsecretFromPassphrase(ZEMstring("abc"))), kPrivateValue);
  EXPECT_EQ(hex(ZEMmakePublicKey(bytes(kPrivateValue))), kPublicKey);
  ZEMstring oneTime = bytes(kCounting);
  EXPECT_EQ(hex(ZEMencryptToPublicKey(bytes(kPublicKey), oneTime)), kMessage);
  EXPECT_EQ(oneTime, kKeyText);
  EXPECT_EQ(ZEMdecryptWithPrivateKey(bytes(kPrivateValue), bytes(kMessage)), oneTime);
  EXPECT_EQ(domainKeys(ZEMstring("public"), ZEMstring("orbel-public"))->announceKey,
            "0010ca60cadebcf19f562a58b0379695");
}

TEST(PublicKeys, UnusablePeerValuesAreRefused) {
  const std::string cases[] = {
      "",         "00",           "0002ffff", "0011" + std::string(68, '1'),  // counts that are not true
      "0000",     "000200000000",                                             // the identity
      "00010001",                                                             // the point of order two
      "00010004",                                                             // an x without a point
  };
  for (const std::string& value : cases) {
    ZEMstring oneTime = bytes(kCounting);
    EXPECT_EQ(hex(ZEMencryptToPublicKey(bytes(value), oneTime)), "none") << value;
    EXPECT_EQ(hex(oneTime), kCounting);
    EXPECT_EQ(hex(ZEMdecryptWithPrivateKey(bytes(kPrivateValue), bytes(value))), "none") << value;
  }
}

TEST(PublicKeys, ShortSecretsAlternateTheirNibbles) {
  EXPECT_EQ(*ZEMsecretKeyText(bytes("0001a2b3")), "012300ab012300ab012300ab012300ab");
  EXPECT_FALSE(ZEMsecretKeyText(ZEMstring("")));
}

TEST(PublicKeys, ExcessWordsAreReported) {
  vlInteger value;
  EXPECT_THAT(stderrOf([&] { ZEMpackPoint(value, ZEMstring(std::string(40, 'A')), true); }),
              ::testing::StartsWith("too many elements in point 17 vs. 17\n"
                                    "i=34 length=40 word16=2 truncate=1\nstring=41 41 "));
  EXPECT_EQ(value.length, 16);
}

TEST(PublicKeys, Dumps) {
  std::ostringstream out;
  ZEMdumpBytes(bytes(std::string(kCounting) + "ff"), out, 1, false);
  ZEMdumpBytes(bytes("abcd"), out, 2, true);
  EXPECT_EQ(out.str(), "  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n  ff\n    abcd");
}

}  // namespace
}  // namespace orbel::test
