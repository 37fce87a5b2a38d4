#include "zem/objects/ZEMpassword.h"

#include <crypt.h>
#include <pwd.h>
#include <shadow.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kFirstEntrySize = 1024;
constexpr size_t kLargestEntrySize = size_t{1} << 20;

/// Anything shorter is a placeholder, such as the "*" of a locked account.
constexpr size_t kShortestHash = 2;

/// The password field that says that the hash is in the shadow database.
constexpr char kShadowed[] = "x";

/// One field of a user's entry in a system database; empty when the entry cannot be had.
template <typename Entry>
std::string fieldOfUser(int (*lookUp)(const char*, Entry*, char*, size_t, Entry**), char* Entry::*field,
                        const char* userName) {
  for (size_t size = kFirstEntrySize; size <= kLargestEntrySize; size *= 2) {
    std::vector<char> texts(size);
    Entry entry{};
    Entry* found = nullptr;
    if (lookUp(userName, &entry, texts.data(), texts.size(), &found) == ERANGE) continue;
    return found && found->*field ? found->*field : "";
  }
  return {};
}

std::string storedHash(const char* userName) {
  const std::string hash = fieldOfUser(getpwnam_r, &passwd::pw_passwd, userName);
  return hash == kShadowed ? fieldOfUser(getspnam_r, &spwd::sp_pwdp, userName) : hash;
}

}  // namespace

bool checkSystemPassword(const char* userName, const char* password) {
  const std::string stored = storedHash(userName);
  if (stored.size() < kShortestHash) return false;
  const auto scratch = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password, stored.c_str(), scratch.get());
  return hashed && stored == hashed;
}
