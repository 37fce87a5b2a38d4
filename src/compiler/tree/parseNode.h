#pragma once

// The parse tree of one body. Nodes are made by newNode and last until releaseTree, so pointers to
// them own nothing. Statement lists and chains of operators grow to the left without bound, so every
// walk iterates along `left`; the parser's stack limits the depth in the other directions.

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "compiler/symbols/ParseLocation.h"
#include "compiler/tree/operator_codes.h"

namespace orbel {
class Lowering;
}

class parseNode : public ParseLocation {
 public:
  explicit parseNode(uint32_t opCode, parseNode* result = nullptr, parseNode* left = nullptr,
                     parseNode* right = nullptr)
      : opCode(opCode), result(result), left(left), right(right) {}

  uint32_t operatorCode() const { return opCode & orbel::kOperatorCodeMask; }

  /// Gives the nodes of this tree their positions, in the order left, node, right, result.
  void numberCodePositions(int32_t& counter);
  virtual int32_t codePositionsUsed() const { return 0; }

  /// Describes the node, or its whole tree, for debugging.
  void listNode(std::ostream& out, bool whole) const;

  /// Adds the steps of this node and of what follows it. Those of `left` have been added.
  virtual void lower(orbel::Lowering& code);

  virtual const parseNode* jumpTarget() const { return nullptr; }

  int32_t codePosition = 0;
  uint32_t opCode;  ///< The operator word.
  parseNode* result;
  parseNode* left;
  parseNode* right;

  /// The jumps to this node. Those of `break` and `continue` count once the body has been lowered.
  int32_t jumpReferences = 0;

 protected:
  /// Numbers what the node holds outside `result`, `left` and `right`.
  virtual void numberOtherParts(int32_t& /*counter*/) {}

  /// The listing's text before that of `left`, and after it.
  virtual void listHead(std::ostream& /*out*/) const {}
  virtual void listRest(std::ostream& out, bool whole) const;

  /// The node's own line in the default listing.
  virtual void listLine(std::ostream& out) const;
};

namespace orbel {

/// The nodes reached from the root through `left`, the farthest first and the root last.
template <class Node>
std::vector<Node*> leftSpine(Node* root) {
  std::vector<Node*> spine;
  for (Node* node = root; node; node = node->left) spine.push_back(node);
  std::reverse(spine.begin(), spine.end());
  return spine;
}

void keepNode(std::unique_ptr<parseNode> node);

/// Destroys every node made so far.
void releaseTree();

template <class Kind = parseNode, class... Arguments>
Kind* newNode(Arguments&&... arguments) {
  auto node = std::make_unique<Kind>(std::forward<Arguments>(arguments)...);
  Kind* const address = node.get();
  keepNode(std::move(node));
  return address;
}

/// One part and then the other; either may be null.
inline parseNode* sequence(parseNode* first, parseNode* then) {
  return newNode(kSequence, nullptr, first, then);
}

}  // namespace orbel
