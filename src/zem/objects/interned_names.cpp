#include "zem/objects/interned_names.h"

#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

bool noShare = false;

namespace {

class InternedNames {
 public:
  const ZEMstring* intern(const ZEMstring& name, bool share) {
    const std::lock_guard lock(mutex_);
    if (const auto found = firstByText_.find(name.view()); share && found != firstByText_.end()) {
      return found->second;
    }
    const ZEMstring& entry = entries_.emplace_back(name);
    firstByText_.emplace(entry.view(), &entry);
    return &entry;
  }

 private:
  std::mutex mutex_;
  std::deque<ZEMstring> entries_;
  std::unordered_map<std::string_view, const ZEMstring*> firstByText_;
};

InternedNames& internedNames() {
  static auto* const names = new InternedNames;
  return *names;
}

}  // namespace

const ZEMstring* ZEMinternName(const ZEMstring& name) { return internedNames().intern(name, !noShare); }

const ZEMstring* ZEMinternName(const char* text, int32_t length) {
  const size_t size = length < 0 ? ZEMstring::kMeasure : static_cast<size_t>(length);
  const ZEMstring borrowed(new ZEMstringStorage(ZEMstringInROM(text), size, ZEMstringKind::Text));
  return internedNames().intern(borrowed, true);
}
