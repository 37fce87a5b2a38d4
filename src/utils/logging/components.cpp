// The table of log components, by which options reach a mask by name.

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "utils/logging/logging_api.h"

namespace {

constexpr size_t kMaxNameLength = 31;

struct LogComponent {
  uint32_t mask() const { return variable != nullptr ? variable->get() : implicitMask; }

  void setMask(uint32_t mask) {
    implicitMask = mask;
    if (variable != nullptr) variable->set(mask);
  }

  std::string name;
  LogMask* variable;
  uint32_t implicitMask = 0;  // Stands in for a variable that nobody has registered.
};

class ComponentTable {
 public:
  uint32_t add(const char* name, LogMask* variable, uint32_t mask) {
    const std::lock_guard lock(mutex_);
    const std::string_view key = std::string_view(name).substr(0, kMaxNameLength);
    const auto known = std::find_if(components_.begin(), components_.end(),
                                    [key](const LogComponent& component) { return component.name == key; });
    if (known != components_.end()) {
      if (variable != nullptr && variable != known->variable) alias(*known, *variable);
      return static_cast<uint32_t>(known - components_.begin()) + 1;
    }
    if (components_.size() >= orbel::MAX_SUPPORTED_COMPONENTS) {
      std::fprintf(stderr, "Too many registered components, cannot add %s\n", name);
      orbel::reportTableLimit("MAX_SUPPORTED_COMPONENTS", orbel::MAX_SUPPORTED_COMPONENTS + 1, ++refusals_);
      return 0;
    }
    LogComponent& added = components_.emplace_back(LogComponent{std::string(key), variable});
    added.setMask(forced(mask | added.mask()));
    return static_cast<uint32_t>(components_.size());
  }

  bool change(std::string_view name, uint32_t mask, bool set) {
    const std::lock_guard lock(mutex_);
    if (name.empty()) (set ? forcedOn_ : forcedOff_) |= mask;
    bool matched = false;
    for (LogComponent& component : components_) {
      if (!name.empty() && component.name != name.substr(0, kMaxNameLength)) continue;
      if (component.variable == nullptr) {
        std::fprintf(stderr, "using implicit definition of component %s\n", component.name.c_str());
      }
      component.setMask(set ? component.mask() | mask : component.mask() & ~mask);
      matched = true;
    }
    return matched;
  }

 private:
  uint32_t forced(uint32_t mask) const { return (mask | forcedOn_) & ~forcedOff_; }

  void alias(LogComponent& component, LogMask& variable) const {
    std::fprintf(stderr, "alias existing %s to new address %p\n", component.name.c_str(),
                 static_cast<void*>(&variable));
    variable.set(forced(variable.get() | component.mask()));
    if (component.variable != nullptr) component.variable->aliasTo(variable);
  }

  std::mutex mutex_;
  std::vector<LogComponent> components_{{"app", &app_logMask}, {"io", &io_logMask}};
  uint32_t forcedOn_ = 0;
  uint32_t forcedOff_ = 0;
  unsigned refusals_ = 0;
};

ComponentTable& components() {
  static orbel::Immortal<ComponentTable> table;
  return table.value;
}

}  // namespace

uint32_t LogManager::registerComponent(const char* name, LogMask* variable, uint32_t mask) {
  if (name == nullptr && variable == nullptr) return 0;
  return components().add(name != nullptr ? name : variable->variableName().c_str(), variable, mask);
}

bool orbel::changeComponentMasks(std::string_view component, uint32_t mask, bool set) {
  return components().change(component, mask, set);
}
