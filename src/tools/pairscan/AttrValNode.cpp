#include "tools/pairscan/AttrValNode.h"

#include <utility>

AttrValNode::~AttrValNode() {
  freeNodeTree(std::exchange(children, nullptr));
  freeNodeTree(std::exchange(next, nullptr));
}

void freeNodeTree(AttrValNode* node) {
  // Each node's children are spliced in after it, so that deleting it leaves nothing to recurse into.
  // Every list is walked once for its end, so the cost stays linear.
  while (node != nullptr) {
    if (AttrValNode* children = std::exchange(node->children, nullptr)) {
      AttrValNode* last = children;
      while (last->next != nullptr) last = last->next;
      last->next = node->next;
      node->next = children;
    }
    AttrValNode* following = std::exchange(node->next, nullptr);
    delete node;
    node = following;
  }
}

void AttrValChain::append(AttrValNode* node) {
  if (node == nullptr) return;
  if (head == nullptr) {
    head = node;
  } else {
    tail->next = node;
  }
  for (tail = node; tail->next != nullptr;) tail = tail->next;
}
