// The log options of a command line, and the flag names that they accept.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "utils/base/number_text.h"
#include "utils/logging/logging_api.h"
#include "utils/time/LocalDayInfo.h"
#include "utils/time/clock.h"

namespace {

using orbel::MAX_DISTINCT_FLAG_ALIASES;

/// Both count the flag's leading '.'.
constexpr size_t kMaxAliasLength = 15;
constexpr size_t kMaxWordLength = 127;

constexpr int kConflictingMask = -1;
constexpr int kAliasTableFull = -2;

struct FlagAlias {
  std::string name;
  uint32_t mask;
};

std::vector<FlagAlias>& aliases() {
  static std::vector<FlagAlias> table{
      {".trace", kLogTrace},     {".debug", kLogDebug},     {".info", kLogInfo},
      {".warning", kLogWarning}, {".warn", kLogWarning},    {".error", kLogError},
      {".err", kLogError},       {".fatal", kLogFatal},     {".user", kLogUser},
      {".user0", kLogUser},      {".user1", kLogUser << 1}, {".user2", kLogUser << 2},
      {".user3", kLogUser << 3}, {".user4", kLogUser << 4}, {".user5", kLogUser << 5},
      {".user6", kLogUser << 6}, {".all", 0x7FFFFFFF},
  };
  return table;
}

/// The index of the alias, or the size of the table.
size_t findAlias(std::string_view flag) {
  const auto& table = aliases();
  const auto named = [flag](const FlagAlias& alias) { return alias.name == flag; };
  return static_cast<size_t>(std::find_if(table.begin(), table.end(), named) - table.begin());
}

const FlagAlias& addAlias(const std::string& flag, uint32_t mask) {
  return aliases().emplace_back(FlagAlias{flag.substr(0, kMaxAliasLength), mask});
}

/// The mask of a flag that an option named before the program defined it.
uint32_t placeholderMask(size_t index) { return 1u << (index % 32); }

void reportAliasLimit() {
  static unsigned refusals = 0;
  orbel::reportTableLimit("MAX_DISTINCT_FLAG_ALIASES", MAX_DISTINCT_FLAG_ALIASES, ++refusals);
}

std::string currentDateAndTime() {
  const timespec& now = *getCurrentTime();
  char text[kDateTimeTextSize];
  return formatDateTime({localDayAtStart.toLocal(now.tv_sec), static_cast<uint64_t>(now.tv_nsec)}, text,
                        sizeof text, nullptr, kDatePart | kTimePart);
}

/// One +logmask or -logmask with its word, "component.flag".
class MaskOption {
 public:
  MaskOption(bool set, const char* word, const char* programName)
      : set_(set), word_(word), programName_(programName) {
    const std::string text(word);
    const size_t dot = text.find('.');
    const bool qualified = dot != std::string::npos;
    component_ = (qualified ? text.substr(0, dot) : programName).substr(0, kMaxWordLength);
    flag_ = (qualified ? text.substr(dot) : '.' + text).substr(0, kMaxWordLength);
  }

  /// False when the flag is unknown and there is no room to remember it.
  bool apply() const {
    const std::optional<uint32_t> mask = flagMask();
    if (!mask) return false;
    const bool matched = orbel::changeComponentMasks(component_, set_ ? *mask : *mask & ~kLogUser, set_);
    if (!matched && set_) defineComponent(*mask);
    return true;
  }

 private:
  std::optional<uint32_t> flagMask() const {
    const size_t index = findAlias(flag_);
    if (index < aliases().size()) return aliases()[index].mask;

    std::fprintf(stderr, "%s %s: log level mask flag not recognized: %s i=%zu\n",
                 currentDateAndTime().c_str(), component_.c_str(), flag_.c_str(), index);
    if (index >= MAX_DISTINCT_FLAG_ALIASES - 1) {
      std::fprintf(stderr, "Too many user-defined flags, cannot add entry for %s\n", flag_.c_str());
      reportAliasLimit();
      return std::nullopt;
    }
    const FlagAlias& added = addAlias(flag_, set_ ? placeholderMask(index) : 0);
    std::fprintf(stderr, "Add entry for unknown flag %s with placeholder value %u\nAdded: %s\n",
                 flag_.c_str(), added.mask, added.name.c_str());
    return 0;
  }

  void defineComponent(uint32_t mask) const {
    std::fprintf(stderr, "%s log level mask flag %s for component %s not found: %s\n",
                 currentDateAndTime().c_str(), word_, programName_, component_.c_str());
    std::fprintf(stderr, "add implicit definition of %s mask=%u\n", component_.c_str(), mask);
    LogManager::registerComponent(component_.c_str(), nullptr, mask);
  }

  bool set_;
  const char* word_;
  const char* programName_;
  std::string component_;
  std::string flag_;
};

/// How the words at the start of a command line are dealt with: `taken` of them are log options that
/// are used up, or else `kept` of them go on to the program.
struct OptionWords {
  int taken = 0;
  int kept = 1;
};

/// Acts on the log option at the start of `words`, if there is one.
OptionWords takeOption(LogSubsystemSettings& settings, const char* programName, char** words, int count) {
  const std::string_view word = words[0];
  const bool on = word.starts_with('+');
  if (!on && !word.starts_with('-')) return {};

  const std::string_view name = word.substr(1);
  if (name == "logmask") {
    if (count < 2) return {};
    // A mask option that found no room for its flag goes on whole, its specification included.
    return MaskOption(on, words[1], programName).apply() ? OptionWords{2, 0} : OptionWords{0, 2};
  }
  if (name != "logmap" && name != "logthread") return {};
  (name == "logmap" ? settings.mappedRing : settings.threadMode) = on ? LogOption::On : LogOption::Off;
  return {1, 0};
}

}  // namespace

int define_commandline_flag(const char* name, uint32_t mask, const char* label) {
  if (*name == '.') ++name;
  const std::string flag = std::string(".").append(name);
  const size_t index = findAlias(flag);
  if (index == MAX_DISTINCT_FLAG_ALIASES) {
    std::fprintf(stderr, "define_commandline_flag: no room for flag: %s\n", name);
    reportAliasLimit();
    return kAliasTableFull;
  }

  if (index == aliases().size()) {
    addAlias(flag, mask);
  } else if (FlagAlias& known = aliases()[index]; known.mask == mask) {
    return static_cast<int>(index);
  } else if (known.mask == placeholderMask(index)) {
    std::fprintf(stderr, "define_commandline_flag: flag %s already declared as %s, defining as: %u\n", name,
                 known.name.c_str(), mask);
    known.mask = mask;
  } else {
    std::fprintf(stderr,
                 "define_commandline_flag: flag \"%s\" already defined with mask 0x%x, conflicts with 0x%x\n",
                 name, known.mask, mask);
    return kConflictingMask;
  }
  setSeverityLabel(mask, label != nullptr ? label : name);
  return static_cast<int>(index);
}

int LogManager::processCommandLine(LogSubsystemSettings& settings, int count, char** vector, int* outCount,
                                   char** outVector) {
  std::vector<char*> kept;
  if (outVector != nullptr && count > 0) kept.push_back(vector[0]);
  for (int i = 1; i < count;) {
    const char* programName = settings.programName != nullptr ? settings.programName : vector[0];
    const OptionWords words = takeOption(settings, programName, vector + i, count - i);
    kept.insert(kept.end(), vector + i, vector + i + words.kept);
    i += words.taken + words.kept;
  }
  if (outVector != nullptr) *std::copy(kept.begin(), kept.end(), outVector) = nullptr;
  if (outCount != nullptr) *outCount = static_cast<int>(kept.size());
  orbel::ensureStandardManagers(settings);
  return 0;
}
