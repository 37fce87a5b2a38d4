#pragma once

// The option handling of the data tools. Words act at once, from left to right:
//
//   constexpr Option<Settings> kOptions[] = {
//       {{"-o", "--output"}, 1, [](Settings& s, CommandLine& words) { s.output = words.take(); return true;
//       }},
//   };
//   if (!CommandLine(argc, argv).apply(kOptions, settings, addInput)) return kUsageError;

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

namespace orbel {

/// The exit status after a bad command line, and after the usage text.
inline constexpr int kUsageError = 1;

class CommandLine;

template <typename State>
struct Option {
  std::array<std::string_view, 3> spellings;

  /// How many words must follow. The action takes them itself, and may peek at more.
  size_t requiredValues;

  /// False ends the run; the action has said why.
  bool (*action)(State& state, CommandLine& words);
};

class CommandLine {
 public:
  CommandLine(int count, char** vector)
      : program_(count > 0 ? vector[0] : ""), rest_(vector + std::min(count, 1), vector + count) {}

  const char* program() const { return program_; }

  /// The next word, or null at the end.
  const char* peek() const { return rest_.empty() ? nullptr : rest_.front(); }
  const char* take() {
    const char* word = peek();
    if (word != nullptr) rest_ = rest_.subspan(1);
    return word;
  }

  /// Gives each word to its option's action, or else to `otherWord(state, word)`. False as soon as one
  /// of those says so, or after a message when an option lacks its value.
  template <typename State, size_t Count, typename OtherWord>
  [[nodiscard]] bool apply(const Option<State> (&options)[Count], State& state, OtherWord otherWord) {
    while (const char* word = take()) {
      const auto option = std::find_if(options, options + Count, [&](const Option<State>& candidate) {
        return *word != '\0' && std::count(candidate.spellings.begin(), candidate.spellings.end(), word) > 0;
      });
      const bool goOn = option == options + Count
                            ? otherWord(state, word)
                            : hasValues(word, option->requiredValues) && option->action(state, *this);
      if (!goOn) return false;
    }
    return true;
  }

 private:
  bool hasValues(const char* option, size_t count) const {
    if (rest_.size() >= count) return true;
    std::fprintf(stderr, "%s: missing value for option \"%s\"\n", program_, option);
    return false;
  }

  const char* program_;
  std::span<char* const> rest_;
};

}  // namespace orbel
