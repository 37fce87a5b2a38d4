#include "utils/base/SharedMemoryVariable.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "utils/base/BoundedText.h"

namespace {

/// A record stores the length of the name and its terminator in 16 bits.
constexpr size_t kMaxNameLength = std::numeric_limits<uint16_t>::max() - 1;

}  // namespace

SharedMemoryVariable::SharedMemoryVariable(VariableParent parent, std::string_view name, VariableType type,
                                           uint32_t valueSize, VariableRecord* image)
    : record_(image),
      ownRecord_(image),
      parent_(parent.node),
      root_(parent_ != nullptr ? parent_->root_ : parent.root),
      name_(name.substr(0, kMaxNameLength)),
      valueSize_(valueSize),
      type_(type) {}

SharedMemoryVariable::SharedMemoryVariable(VariableParent parent, std::string_view name, VariableType type,
                                           uint32_t valueSize)
    : SharedMemoryVariable(parent, name, type, valueSize, nullptr) {
  enlist();
}

SharedMemoryVariable::~SharedMemoryVariable() { retire(); }

void SharedMemoryVariable::enlist() {
  if (root_ != nullptr) root_->addVariable(this);
}

void SharedMemoryVariable::retire() {
  const std::lock_guard lock(SharedMemorySegment::mutex());
  leaveQueue();
  stopSharing();
  while (!aliases_.empty()) aliases_.back()->stopSharing();
}

void SharedMemoryVariable::leaveQueue() {
  if (std::exchange(queued_, false)) std::erase(root_->pending_, this);
}

void SharedMemoryVariable::useRecord(VariableRecord* record) {
  record_.store(record, std::memory_order_release);
  for (SharedMemoryVariable* alias : aliases_) alias->useRecord(record);
}

void SharedMemoryVariable::shareRecordOf(SharedMemoryVariable& target) {
  const std::lock_guard lock(SharedMemorySegment::mutex());
  if (record() == target.record()) return;
  stopSharing();
  aliasOf_ = &target;
  target.aliases_.push_back(this);
  useRecord(target.record());
}

void SharedMemoryVariable::stopSharing() {
  if (aliasOf_ == nullptr) return;
  std::erase(std::exchange(aliasOf_, nullptr)->aliases_, this);
  bind(ownRecord_);
  useRecord(ownRecord_);
}

size_t SharedMemoryVariable::pathName(char* buffer, size_t length) const {
  orbel::BoundedText out(buffer, length);
  if (parent_ == nullptr) return (out << name_).length();

  std::vector<const SharedMemoryVariable*> ancestors;
  for (auto* node = parent_; node != nullptr && ancestors.size() < kMaxVariablePathDepth;
       node = node->parent_) {
    ancestors.push_back(node);
  }
  for (; !ancestors.empty(); ancestors.pop_back()) out << '/' << ancestors.back()->name_;
  return out.length();
}
