#include "types/system/debug_flags.h"

#include <cstdlib>
#include <string_view>

#include "types/system/signals.h"
#include "types/system/text_utilities.h"
#include "types/values/ZEMarray.h"

namespace {

struct NamedCategory {
  std::string_view name;
  unsigned bits;
};

constexpr NamedCategory kCategories[] = {
    {"methods", ZEM_DEBUG_METHODS},
    {"creates", ZEM_DEBUG_CREATES},
    {"deletes", ZEM_DEBUG_DELETES},
    {"threads", ZEM_DEBUG_THREADS},
    {"args", ZEM_DEBUG_ARGS},
    {"events", ZEM_DEBUG_EVENTS},
    {"exceptions", ZEM_DEBUG_EXCEPTIONS},
    {"blocked", ZEM_DEBUG_BLOCKED},
    {"interpreter", ZEM_DEBUG_INTERPRETER},
    {"counters", ZEM_DEBUG_COUNTERS},
    {"log1", ZEM_DEBUG_LOG1},
    {"log2", ZEM_DEBUG_LOG2},
    {"log3", ZEM_DEBUG_LOG3},
    {"everything", ZEM_DEBUG_EVERYTHING},
};

void applyFlagText(const char* flagText) {
  ZEMtype tokens;
  ZEMsplitString(tokens, ZEMstring(flagText), " ,;", false);
  bool on = true;
  for (const auto& element : tokens.asArray()) {
    const ZEMstring& token = element.value.asString();
    if (token == "+d" || token == "-d") {
      on = token == "+d";
    } else {
      ZEMsetDebugFlag(token.c_str(), on);
    }
  }
}

}  // namespace

int ZEMsetDebugFlag(const char* name, bool on) {
  for (const NamedCategory& category : kCategories) {
    if (category.name != name) continue;
    debugFlag.set(on ? debugFlag.get() | category.bits : debugFlag.get() & ~category.bits);
    return 0;
  }
  return -1;
}

void ZEMinitDebugInfo(const char* flagText) {
  debugFlag.set(debugFlag.get() | ZEM_DEBUG_EXCEPTIONS);
  ZEMinstallSignalHandlers();
  if (flagText == nullptr) flagText = std::getenv("ZEM_DEBUG_FLAGS");
  if (flagText != nullptr) applyFlagText(flagText);
}
