#include "zem/objects/ZEMbuiltinNode.h"

#include <atomic>

namespace {

constinit std::atomic<const ZEMbuiltinNode*> builtinList{nullptr};

}  // namespace

ZEMbuiltinNode::ZEMbuiltinNode(const char* builtinName, uint32_t count, AnyFunction function, Caller caller)
    : name(builtinName), argumentCount(count), function_(function), caller_(caller) {
  while (!builtinList.compare_exchange_weak(next_, this)) {
  }
}

const ZEMbuiltinNode* findBuiltinFunction(const ZEMstring& name) {
  const ZEMbuiltinNode* node = builtinList.load();
  while (node && node->name != name) node = node->next_;
  return node;
}
