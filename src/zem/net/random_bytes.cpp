#include "zem/net/random_bytes.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "types/values/ZEMstring.h"
#include "utils/base/unique_fd.h"

namespace {

constexpr int32_t kMaxBits = 1024;

bool fillFromKernel(std::string& bytes) {
  if (getrandom(bytes.data(), bytes.size(), 0) == std::ssize(bytes)) return true;
  const orbel::UniqueFd device(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  return device && read(device.get(), bytes.data(), bytes.size()) == std::ssize(bytes);
}

/// Gives bytes from 1 to 255.
void fillFromGenerator(std::string& bytes) {
  static std::once_flag seeded;
  std::call_once(seeded, [] { std::srand(std::time(nullptr)); });
  for (char& byte : bytes) byte = static_cast<char>(1 + int64_t{std::rand()} * 255 / (int64_t{RAND_MAX} + 1));
}

}  // namespace

ZEMstring ZEMrandomBytes(int32_t bits) {
  std::string bytes((bits >= 1 && bits <= kMaxBits ? bits : kMaxBits) / 8, '\0');
  if (!fillFromKernel(bytes)) fillFromGenerator(bytes);
  return ZEMstring(std::move(bytes), ZEMstringKind::Binary);
}
