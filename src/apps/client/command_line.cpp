#include "apps/client/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "apps/client/print_line.h"
#include "types/encoding/ZEMencode.h"
#include "types/system/debug_flags.h"
#include "types/values/ZEMarray.h"
#include "zem/net/schemes.h"

namespace orbel {
namespace {

constexpr size_t kLongestAddress = 252;

enum CredentialIndex : ARRAY_SUBSCRIPT_t { kDomain, kSecret };

void setCredential(ZEMtype& credentials, CredentialIndex index, const char* text) {
  if (!credentials.isArray()) credentials = ZEMarray();
  credentials.asArray()[index] = text;
}

/// An option that accepts every value.
Option optionWithValue(std::string_view name, std::function<void(char*)> apply) {
  return {name, Option::WithValue, [apply](char* value) {
            apply(value);
            return true;
          }};
}

bool clearDebugFlags(char*) {
  debugFlag.set(0);
  return true;
}

std::vector<Option> commonOptions(ZEMtype& credentials) {
  return {
      {"-s", Option::Alone, clearDebugFlags},
      optionWithValue("-d", [](char* category) { ZEMsetDebugFlag(category, false); }),
      optionWithValue("+d", [](char* category) { ZEMsetDebugFlag(category, true); }),
      optionWithValue("--domain", [&](char* domain) { setCredential(credentials, kDomain, domain); }),
      optionWithValue("--secret",
                      [&](char* secret) {
                        setCredential(credentials, kSecret, secret);
                        explicit_bzero(secret, std::strlen(secret));
                      }),
  };
}

bool names(std::string_view word, const Option& option) {
  return word == option.name || (option.name.starts_with("--") && word == option.name.substr(1));
}

}  // namespace

Words readOptions(Words words, ZEMtype& credentials, std::initializer_list<Option> ownOptions) {
  std::vector<Option> options = commonOptions(credentials);
  options.insert(options.begin(), ownOptions);
  while (!words.empty()) {
    const auto option = std::ranges::find_if(options, [&](const Option& o) { return names(words[0], o); });
    if (option == options.end()) break;
    const bool hasValue = option->form == Option::WithValue;
    const size_t length = hasValue ? 2 : 1;
    if (words.size() < length || !option->apply(hasValue ? words[1] : nullptr)) return {};
    words = words.subspan(length);
  }
  return words;
}

bool isOnlyWord(Words words, std::string_view word) { return words.size() == 1 && words[0] == word; }

void printVersion(std::string_view product) { printLine(stderr, product, " version ", ORBEL_VERSION); }

void openClosedStandardStreams() {
  // open gives the lowest free number, so going upwards fills exactly the closed ones.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
  }
}

std::string prepareToConnect(std::string_view address) {
  ZEMregisterEncodings();
  ZEMregisterSocketSchemes();
  return std::string(address.substr(0, kLongestAddress)) + ",cb";
}

}  // namespace orbel
