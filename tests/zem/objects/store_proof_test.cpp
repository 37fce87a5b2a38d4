// The tag that proves stored data the environment's own. The secret is read once per process, and each test
// runs in a process of its own.

#include "zem/objects/store_proof.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/ScratchDirectory.h"
#include "support/hex.h"
#include "support/stderr_of.h"

namespace orbel::test {
namespace {

/// Points the environment at a key file that holds the bytes 1 to 32, with the mode given.
void useKeyFile(const ScratchDirectory& directory, mode_t mode) {
  const std::string path = directory.file("store.key");
  std::string secret;
  for (char byte = 1; byte <= 32; ++byte) secret += byte;
  std::ofstream(path, std::ios::binary) << secret;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
  setenv("ORBEL_STORE_KEY_FILE", path.c_str(), 1);
}

TEST(StoreProof, IsTheKeyedHashOfTheDataUnderTheSecretInTheFile) {
  const ScratchDirectory directory;
  useKeyFile(directory, 0600);
  const ZEMstring proven = withStoreProof(ZEMstring("abc"));
  EXPECT_EQ(toHex(proven.view()),
            toHex("abc") + "94be3313382cf72646788c2387f6c602b1b72eaa79b1319383ead8eb88aac0c5");
  EXPECT_TRUE(hasStoreProof(proven));
  std::string changed(proven.view());
  for (const size_t at : {size_t{0}, changed.size() - 1}) {
    changed[at] ^= 1;
    EXPECT_FALSE(hasStoreProof(ZEMstring(changed))) << at;
    changed[at] ^= 1;
  }
  EXPECT_FALSE(hasStoreProof(proven.substring(1)));
  EXPECT_FALSE(hasStoreProof(ZEMstring("abc")));
}

TEST(StoreProof, ASecretThatOthersMayReadProvesNothing) {
  const ScratchDirectory directory;
  useKeyFile(directory, 0640);
  std::string proven;
  EXPECT_THAT(stderrOf([&] { proven = withStoreProof(ZEMstring("abc")).view(); }),
              testing::HasSubstr("that its owner alone may read or write"));
  EXPECT_EQ(proven, "abc");
  EXPECT_FALSE(hasStoreProof(
      ZEMstring("abc" + fromHex("94be3313382cf72646788c2387f6c602b1b72eaa79b1319383ead8eb88aac0c5"))));
}

}  // namespace
}  // namespace orbel::test
