#pragma once

// What the command lines of vaultd, spawnhost and performCall have in common.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "types/values/ZEMtype.h"

namespace orbel {

inline constexpr int kExitUsage = 1;

/// The words that follow the program's name.
using Words = std::span<char* const>;

struct Option {
  enum Form { Alone, WithValue };

  /// A name with two dashes may also be given with one.
  std::string_view name;
  Form form;

  /// Receives the value, or null for an option that stands alone. False refuses it.
  std::function<bool(char* value)> apply;
};

/// Applies the leading options and gives the remaining words: none when a value is missing or refused.
///
/// The program's own options take precedence over the common ones: -s, -d and +d for the debug categories,
/// and --domain and --secret, which fill `credentials`. The secret is wiped from its word.
Words readOptions(Words words, ZEMtype& credentials, std::initializer_list<Option> ownOptions);

bool isOnlyWord(Words words, std::string_view word);

/// Writes the product's name and this build's version on standard error.
void printVersion(std::string_view product);

/// Gives each closed standard stream /dev/null, so that no socket or database can take its number and receive
/// what the program writes there. Call it before anything opens a descriptor.
void openClosedStandardStreams();

/// Registers the encodings and the address schemes, and gives the URL that opens a blocking connection to
/// `address`.
std::string prepareToConnect(std::string_view address);

}  // namespace orbel
