#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/hex.h"

namespace {

using orbel::test::fromHex;
using orbel::test::toHex;

constexpr char kIv[] = "000102030405060708090A0B0C0D0E0F";
constexpr char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr char kKey192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
constexpr char kKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr char kTwoBlocks[] = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";

struct Aes {
  Aes(AesMode mode, AesDirection direction, const std::string& keyText) {
    EXPECT_EQ(cipherInit(&cipher, mode, kIv), kAesSuccess);
    EXPECT_EQ(makeKey(&key, direction, 4 * keyText.size(), keyText.c_str()), kAesSuccess);
  }

  /// Applies a block operation in place.
  std::string operator()(decltype(blockEncrypt) operation, std::string_view hex) const {
    std::string data = fromHex(hex);
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    EXPECT_EQ(operation(&cipher, &key, bytes, 8 * data.size(), bytes), 8 * std::ssize(data));
    return toHex(data);
  }

  AesCipherInstance cipher;
  AesKeyInstance key;
};

TEST(Aes, PublishedVectors) {
  const std::string counting = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  constexpr char kOneBlock[] = "00112233445566778899aabbccddeeff";
  const struct {
    AesMode mode;
    std::string key, plain, encrypted;
  } cases[] = {
      // FIPS-197, appendix C.
      {kAesEcb, counting.substr(0, 32), kOneBlock, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {kAesEcb, counting.substr(0, 48), kOneBlock, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {kAesEcb, counting, kOneBlock, "8ea2b7ca516745bfeafc49904b496089"},
      // SP 800-38A, F.2.1, F.2.3 and F.2.5; F.3.1, F.3.3 and F.3.5 list 16 bits, and `openssl enc`
      // gave the rest.
      {kAesCbc, kKey, kTwoBlocks, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {kAesCbc, kKey192, kTwoBlocks, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"},
      {kAesCbc, kKey256, kTwoBlocks, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
      {kAesCfb1, kKey, kTwoBlocks, "68b3a264f838f5f8c3101070d1ab4c2e22e7f950383a0b71ade4fad0095cb188"},
      {kAesCfb1, kKey192, kTwoBlocks, "9359bbb8ff599a3d90712530ca1d4f5b3eeef5b80a3be274805571771967a293"},
      {kAesCfb1, kKey256, kTwoBlocks, "9029c2ba5b7d440b562023deec3de5928e4fd76528e8cc3a548a0a49edf001d0"},
  };
  for (const auto& c : cases) {
    const Aes encrypting(c.mode, kAesEncrypt, c.key);
    EXPECT_EQ(encrypting(blockEncrypt, c.plain), c.encrypted);
    EXPECT_EQ(encrypting(blockEncrypt, c.plain), c.encrypted) << "each call starts at the vector";
    EXPECT_EQ(Aes(c.mode, kAesDecrypt, c.key)(blockDecrypt, c.encrypted), c.plain);
    if (c.mode == kAesCfb1) {
      EXPECT_EQ(encrypting(blockDecrypt, c.encrypted), c.plain);
    }
  }
}

TEST(Aes, InstructionsAgreeWithTables) {
  if (!aesHasInstructions()) GTEST_SKIP() << "this processor has no AES instructions";
  std::mt19937 random(10);
  const auto randomBytes = [&](size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  };
  for (const size_t keyBytes : {16, 24, 32}) {
    for (int keys = 0; keys < 20; ++keys) {
      const AesSchedule forward = aesExpandKey(randomBytes(keyBytes));
      AesSchedule inverse = forward;
      aesKeyToDecrypt(inverse);
      for (int blocks = 0; blocks < 20; ++blocks) {
        AesBlock block;
        std::ranges::copy(randomBytes(block.size()), block.begin());
        EXPECT_EQ(aesEncryptBlock(forward, block, AesEngine::Instructions),
                  aesEncryptBlock(forward, block, AesEngine::Tables));
        EXPECT_EQ(aesDecryptBlock(inverse, block, AesEngine::Instructions),
                  aesDecryptBlock(inverse, block, AesEngine::Tables));
      }
      // Seven blocks: several at once, and some left over.
      const std::vector<uint8_t> plain = randomBytes(7 * kAesBlockBytes);
      std::vector<uint8_t> encrypted = plain;
      std::vector<uint8_t> decrypted = plain;
      aesEncryptEach(forward, encrypted);
      aesDecryptEach(inverse, decrypted);
      for (size_t offset = 0; offset < plain.size(); offset += kAesBlockBytes) {
        AesBlock block;
        std::copy_n(&plain[offset], block.size(), block.begin());
        EXPECT_TRUE(std::ranges::equal(aesEncryptBlock(forward, block, AesEngine::Tables),
                                       std::span(encrypted).subspan(offset, kAesBlockBytes)));
        EXPECT_TRUE(std::ranges::equal(aesDecryptBlock(inverse, block, AesEngine::Tables),
                                       std::span(decrypted).subspan(offset, kAesBlockBytes)));
      }
    }
  }
}

TEST(Aes, EachBlockAloneIsOneCallPerBlock) {
  const std::string plain =
      fromHex(std::string(kTwoBlocks) + kTwoBlocks + "00112233445566778899aabbccddeeff");
  for (const AesMode mode : {kAesEcb, kAesCbc, kAesCfb1}) {
    const struct {
      AesDirection direction;
      decltype(blockEncryptEach)* each;
      decltype(blockEncrypt)* alone;
    } operations[] = {{kAesEncrypt, blockEncryptEach, blockEncrypt},
                      {kAesDecrypt, blockDecryptEach, blockDecrypt}};
    for (const auto& [direction, each, alone] : operations) {
      const Aes aes(mode, direction, kKey256);
      std::string together = plain;
      std::string apart = plain;
      ASSERT_EQ(each(&aes.cipher, &aes.key, {reinterpret_cast<uint8_t*>(together.data()), together.size()}),
                kAesSuccess);
      for (size_t offset = 0; offset < apart.size(); offset += kAesBlockBytes) {
        auto* block = reinterpret_cast<uint8_t*>(&apart[offset]);
        EXPECT_EQ(alone(&aes.cipher, &aes.key, block, kAesBlockBits, block), kAesBlockBits);
      }
      EXPECT_EQ(toHex(together), toHex(apart)) << "mode " << mode << ", direction " << int{direction};
    }
  }
  const Aes encrypting(kAesCbc, kAesEncrypt, kKey);
  std::array<uint8_t, 32> blocks{};
  EXPECT_EQ(blockDecryptEach(&encrypting.cipher, &encrypting.key, blocks), kAesBadState);
  EXPECT_EQ(blockEncryptEach(nullptr, &encrypting.key, blocks), kAesBadState);
  EXPECT_EQ(blocks, decltype(blocks){});
}

TEST(Aes, SetUpRefusesBadInput) {
  AesKeyInstance key;
  EXPECT_EQ(makeKey(nullptr, 0, 128, kKey), -3);
  EXPECT_EQ(makeKey(&key, 2, 128, kKey), -1);
  EXPECT_EQ(makeKey(&key, 0, 64, kKey), -2);
  EXPECT_EQ(makeKey(&key, 0, 192, kKey), -2);
  EXPECT_EQ(makeKey(&key, 0, 128, "2b7e151628aed2a6abf7158809cf4f-1"), -2);
  ASSERT_EQ(makeKey(&key, 0, 128, kKey), 1);
  EXPECT_EQ(makeKey(&key, 1, 128, nullptr), 1);

  AesCipherInstance cipher;
  EXPECT_EQ(cipherInit(&cipher, 0, kIv), -4);
  EXPECT_EQ(cipherInit(&cipher, 4, kIv), -4);
  EXPECT_EQ(cipherInit(&cipher, kAesCbc, kIv + 1), -7);
}

TEST(Aes, OnlyWholeBlocksWithTheRightKey) {
  const Aes encrypting(kAesCbc, kAesEncrypt, kKey);
  const Aes decrypting(kAesCbc, kAesDecrypt, kKey);
  const std::array<uint8_t, 40> zeros{};
  auto out = zeros;
  EXPECT_EQ(blockEncrypt(&encrypting.cipher, &encrypting.key, zeros.data(), 100, out.data()), 0);
  EXPECT_EQ(blockEncrypt(&decrypting.cipher, &decrypting.key, zeros.data(), 128, out.data()), -5);
  EXPECT_EQ(blockDecrypt(&encrypting.cipher, &encrypting.key, zeros.data(), 128, out.data()), -5);
  EXPECT_EQ(blockEncrypt(nullptr, &encrypting.key, zeros.data(), 128, out.data()), -5);
  EXPECT_EQ(out, zeros);
  EXPECT_EQ(blockEncrypt(&encrypting.cipher, &encrypting.key, zeros.data(), 300, out.data()), 256);
  EXPECT_EQ(out[32], 0);
}

}  // namespace
