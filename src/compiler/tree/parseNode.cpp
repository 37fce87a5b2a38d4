#include "compiler/tree/parseNode.h"

#include <ostream>

#include "compiler/tree/Lowering.h"

using namespace orbel;

namespace {

std::vector<std::unique_ptr<parseNode>> nodePool;

}  // namespace

void orbel::keepNode(std::unique_ptr<parseNode> node) { nodePool.push_back(std::move(node)); }
void orbel::releaseTree() { nodePool.clear(); }

void parseNode::numberCodePositions(int32_t& counter) {
  for (parseNode* node : leftSpine(this)) {
    node->numberOtherParts(counter);
    node->codePosition = counter;
    counter += node->codePositionsUsed();
    if (node->right) node->right->numberCodePositions(counter);
    if (node->result) node->result->numberCodePositions(counter);
  }
}

void parseNode::lower(Lowering& code) { code.walk(right); }

void parseNode::listNode(std::ostream& out, bool whole) const {
  if (!whole) return listRest(out, false);
  for (const parseNode* node = this; node; node = node->left) node->listHead(out);
  for (const parseNode* node : leftSpine(this)) node->listRest(out, true);
}

void parseNode::listRest(std::ostream& out, bool whole) const {
  listLine(out);
  if (whole && right) right->listNode(out, true);
  if (whole && result) result->listNode(out, true);
}

void parseNode::listLine(std::ostream& out) const { out << codePosition << "\topCode=" << opCode << '\n'; }
