#include "zem/objects/users.h"

#include <sha2.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "types/values/printing.h"
#include "utils/base/constant_time.h"
#include "utils/logging/log.h"
#include "zem/net/random_bytes.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMpassword.h"
#include "zem/objects/acl.h"
#include "zem/objects/interned_names.h"
#include "zem/threads/ZEMthread.h"

namespace {

constexpr int32_t kKeyBits = 32;
constexpr int32_t kSecretBits = 128;
constexpr size_t kShortestPassword = 2;
constexpr char kPseudoUserMark = '#';

/// The first four bytes in the machine's order; missing ones count as 0.
uint32_t keyOf(std::string_view bytes) {
  uint32_t key = 0;
  bytes.copy(reinterpret_cast<char*>(&key), sizeof key);
  return key;
}

ZEMstring userIDOf(uint32_t key) {
  return ZEMstring(std::string_view(reinterpret_cast<const char*>(&key), sizeof key), ZEMstringKind::Binary);
}

class UserRegistry {
 public:
  const ZEMuserRecord* find(uint32_t key) {
    std::atomic<const ZEMuserRecord*>& slot = recent_[key % recent_.size()];
    if (const ZEMuserRecord* user = slot.load(std::memory_order_acquire); user && user->key == key)
      return user;

    const std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return nullptr;
    slot.store(found->second.get(), std::memory_order_release);
    return found->second.get();
  }

  const ZEMuserRecord* find(const ZEMstring& name) {
    const std::lock_guard lock(mutex_);
    const auto found = byName_.find(name.view());
    return found != byName_.end() ? found->second : nullptr;
  }

  /// Null when the key or the name is taken.
  const ZEMuserRecord* add(std::unique_ptr<ZEMuserRecord> user) {
    const std::lock_guard lock(mutex_);
    if (byKey_.contains(user->key) || !byName_.emplace(user->name.view(), user.get()).second) return nullptr;
    const uint32_t key = user->key;
    return byKey_.emplace(key, std::move(user)).first->second.get();
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    for (auto& slot : recent_) slot.store(nullptr);
    byName_.clear();
    byKey_.clear();
  }

  /// False when there is one already.
  bool setBootSecret(const ZEMstring& secret) {
    const std::lock_guard lock(mutex_);
    if (!bootSecret_.empty()) return false;
    bootSecret_ = secret;
    return true;
  }

  bool isBootSecret(const ZEMstring& password) {
    const std::lock_guard lock(mutex_);
    return orbel::equalInConstantTime(password.view(), bootSecret_.view());
  }

 private:
  static constexpr size_t kRecentSlots = 1024;

  std::mutex mutex_;
  std::unordered_map<uint32_t, std::unique_ptr<ZEMuserRecord>> byKey_;
  std::unordered_map<std::string_view, const ZEMuserRecord*> byName_;
  ZEMstring bootSecret_;

  /// Every send asks for its sender's user, and finds it here without the lock.
  std::array<std::atomic<const ZEMuserRecord*>, kRecentSlots> recent_{};
};

UserRegistry& userRegistry() {
  static auto* const registry = new UserRegistry;
  return *registry;
}

constinit std::atomic<uint32_t> pseudoUserCounter{0};

bool isPseudoUser(const ZEMstring& name) { return name.view().starts_with(kPseudoUserMark); }

bool hasZeroByte(const ZEMstring& text) { return text.view().find('\0') != std::string_view::npos; }

bool verifyPassword(const ZEMstring& name, const ZEMstring& password) {
  if (password.length() < kShortestPassword || isPseudoUser(name)) return false;
  if (name == bootUserName() && userRegistry().isBootSecret(password)) return true;
  // The system would check only what comes before a zero byte.
  return !hasZeroByte(name) && !hasZeroByte(password) && checkSystemPassword(name.c_str(), password.c_str());
}

/// Never the key that spells the start of "defaultUser", a text that is passed where a user ID is expected.
uint32_t drawKey() {
  for (;;) {
    const uint32_t key = keyOf(ZEMrandomBytes(kKeyBits).view());
    if (key != keyOf(defaultUserName().view())) return key;
  }
}

}  // namespace

ZEMuserRecord::ZEMuserRecord(uint32_t userKey, const ZEMstring& userName, const ZEMstring& password)
    : name(userName),
      key(userKey),
      valid(verifyPassword(userName, password)),
      salt_(ZEMrandomBytes(kSecretBits)),
      digest_(digestOf(password)) {}

ZEMuserRecord::ZEMuserRecord(uint32_t userKey, const ZEMstring& userName)
    : ZEMuserRecord(userKey, userName, ZEMstring()) {}

std::string ZEMuserRecord::digestOf(const ZEMstring& password) const {
  SHA2_CTX context;
  SHA256Init(&context);
  for (const std::string_view piece : {salt_.view(), password.view()}) {
    SHA256Update(&context, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
  }
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256Final(reinterpret_cast<uint8_t*>(digest.data()), &context);
  return digest;
}

bool ZEMuserRecord::hasPassword(const ZEMstring& password) const {
  return orbel::equalInConstantTime(digestOf(password), digest_);
}

const ZEMstring& bootUserName() {
  static const ZEMstring& name = *ZEMinternName("SystemBoot");
  return name;
}

const ZEMstring& defaultUserName() {
  static const ZEMstring& name = *ZEMinternName("defaultUser");
  return name;
}

int32_t setupBootUser(ZEMstring& name, ZEMstring& password) {
  const ZEMstring secret = ZEMrandomBytes(kSecretBits);
  if (!userRegistry().setBootSecret(secret)) return -1;
  name = bootUserName();
  password = secret;
  return 0;
}

const ZEMuserRecord* registerUser(const ZEMstring& name, const ZEMstring& password) {
  // Verifying is slow and runs without the lock, so the name or the key may be taken by the time it is done.
  for (;;) {
    if (const ZEMuserRecord* known = findUserByName(name))
      return known->hasPassword(password) ? known : nullptr;
    auto candidate = std::make_unique<ZEMuserRecord>(drawKey(), name, password);
    if (!candidate->valid && !isPseudoUser(name)) return nullptr;
    if (const ZEMuserRecord* added = userRegistry().add(std::move(candidate))) return added;
  }
}

const ZEMuserRecord* findRegisteredUser(const ZEMstring& userID) {
  const uint32_t key = keyOf(userID.view());
  const ZEMuserRecord* user = userID.length() == sizeof key ? userRegistry().find(key) : nullptr;
  if (!user) ORBEL_LOG(appErr, kLogWarning, "Unregistered user! key=", key);
  return user;
}

const ZEMuserRecord* findUserByName(const ZEMstring& name) { return userRegistry().find(name); }

const ZEMuserRecord* userKeyOfThread(const ZEMthread* thread) {
  if (thread->userID.isString()) return findRegisteredUser(thread->userID.asString());
  ORBEL_LOG(appErr, kLogError, "bad user type, userID=", thread->userID);
  return nullptr;
}

int32_t setThreadUser(ZEMthread* thread, const ZEMstring& name, const ZEMstring& password) {
  const ZEMuserRecord* user = password.empty() ? findRegisteredUser(name) : registerUser(name, password);
  if (!user) return -1;
  thread->userID = userIDOf(user->key);
  return user->valid;
}

int32_t isPrivilegedThread(const ZEMthread* thread) {
  if (noACL == 1) return 1;
  const ZEMuserRecord* user = userKeyOfThread(thread);
  return user && user->name == bootUserName();
}

void clearUserRegistry() { userRegistry().clear(); }

int becomeUser(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& password) {
  // With an empty password, anyone who had seen a user's ID could become that user.
  const bool wellFormed = name.isString() && password.isString() && !password.asString().empty();
  result = wellFormed ? setThreadUser(thread, name.asString(), password.asString()) : -1;
  return ZEM_BUILTIN_DONE;
}

int becomePseudoUser(ZEMthread* thread, ZEMtype& result, const ZEMtype&) {
  // Anyone can register a '#' name, so the next number may be taken.
  for (;;) {
    const ZEMstring password = ZEMrandomBytes(kSecretBits);
    const uint32_t step = static_cast<uint8_t>(password.view().front()) | 1U;
    const ZEMstring name("#Psuedo-" + std::to_string(pseudoUserCounter += step) + "-User");
    if (setThreadUser(thread, name, password) < 0) continue;
    result = name;
    return ZEM_BUILTIN_DONE;
  }
}

ZEM_REGISTER_BUILTIN(becomeUser);
ZEM_REGISTER_BUILTIN(becomePseudoUser);
