#include "zem/objects/store_proof.h"

#include <fcntl.h>
#include <sha2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "utils/base/constant_time.h"
#include "utils/base/unique_fd.h"
#include "utils/base/write_fully.h"
#include "utils/logging/log.h"
#include "zem/net/random_bytes.h"

namespace orbel {
namespace {

using Secret = std::array<char, kStoreProofBytes>;
using Tag = std::array<char, SHA256_DIGEST_LENGTH>;
static_assert(sizeof(Tag) == kStoreProofBytes);

constexpr size_t kHashBlockBytes = 64;
/// Keeps a tag of stored data from being the tag of anything else made with the same secret.
constexpr std::string_view kPurpose = "orbel stored object\n";

std::string keyFilePath() {
  const char* const chosen = std::getenv("ORBEL_STORE_KEY_FILE");
  return chosen != nullptr && *chosen != '\0' ? chosen : "store.key";
}

/// Syncs the directory that holds `path`, so that a new entry in it outlasts a crash.
void syncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const UniqueFd handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle) ::fsync(handle.get());
}

/// Puts a new secret in place where there was none. It is written whole beside the place first, so that a
/// process that reads the file at the same time finds all of it or nothing. False when that fails; a file
/// that another process put there first is kept.
bool makeKeyFile(const std::string& path) {
  std::string draft = path + ".XXXXXX";
  UniqueFd file(::mkostemp(draft.data(), O_CLOEXEC));  // mode 0600
  if (!file) return false;
  const ZEMstring secret = ZEMrandomBytes(kStoreProofBytes * 8);
  const bool written = writeFully(file.get(), secret.view()) == secret.length() && ::fsync(file.get()) == 0;
  const bool placed =
      file.close() && written && (::link(draft.c_str(), path.c_str()) == 0 || errno == EEXIST);
  const int failure = errno;
  ::unlink(draft.c_str());
  if (placed) syncDirectoryOf(path);
  errno = failure;
  return placed;
}

std::optional<Secret> readKeyFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file && errno == ENOENT && makeKeyFile(path))
    file = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) {
    ORBEL_LOG(appErr, kLogError, "cannot open the store key file ", path, " errno=", errno);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != static_cast<off_t>(kStoreProofBytes) || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ORBEL_LOG(appErr, kLogError, "the store key file ", path, " must be a file of ", kStoreProofBytes,
              " bytes that its owner alone may read or write");
    return std::nullopt;
  }
  Secret secret{};
  size_t read = 0;
  while (read < secret.size()) {
    const ssize_t count = ::read(file.get(), secret.data() + read, secret.size() - read);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    read += static_cast<size_t>(count);
  }
  if (read == secret.size()) return secret;
  ORBEL_LOG(appErr, kLogError, "cannot read the store key file ", path, " errno=", errno);
  return std::nullopt;
}

/// Read on first need, once per process; a failure is logged then and leaves data unproven.
const std::optional<Secret>& secret() {
  static const std::optional<Secret> loaded = readKeyFile(keyFilePath());
  return loaded;
}

void hashPiece(SHA2_CTX& context, std::string_view piece) {
  SHA256Update(&context, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
}

/// The keyed hash of the purpose and the data: the hash of the padded secret, masked once outside and
/// once inside, around the inner hash of the message.
Tag tagOf(const Secret& key, std::string_view data) {
  std::array<char, kHashBlockBytes> inner{};
  std::array<char, kHashBlockBytes> outer{};
  for (size_t i = 0; i < kHashBlockBytes; ++i) {
    const char byte = i < key.size() ? key[i] : '\0';
    inner[i] = static_cast<char>(byte ^ 0x36);
    outer[i] = static_cast<char>(byte ^ 0x5c);
  }
  Tag innerHash{};
  SHA2_CTX context;
  SHA256Init(&context);
  hashPiece(context, {inner.data(), inner.size()});
  hashPiece(context, kPurpose);
  hashPiece(context, data);
  SHA256Final(reinterpret_cast<uint8_t*>(innerHash.data()), &context);
  Tag tag{};
  SHA256Init(&context);
  hashPiece(context, {outer.data(), outer.size()});
  hashPiece(context, {innerHash.data(), innerHash.size()});
  SHA256Final(reinterpret_cast<uint8_t*>(tag.data()), &context);
  return tag;
}

}  // namespace

ZEMstring withStoreProof(const ZEMstring& data) {
  const std::optional<Secret>& key = secret();
  if (!key) return data;
  const Tag tag = tagOf(*key, data.view());
  return data.concat(ZEMstring(std::string_view(tag.data(), tag.size()), ZEMstringKind::Binary));
}

bool hasStoreProof(const ZEMstring& data) {
  const std::optional<Secret>& key = secret();
  if (!key || data.length() < kStoreProofBytes) return false;
  const std::string_view bytes = data.view();
  const size_t end = bytes.size() - kStoreProofBytes;
  const Tag tag = tagOf(*key, bytes.substr(0, end));
  return equalInConstantTime({tag.data(), tag.size()}, bytes.substr(end));
}

}  // namespace orbel
