#pragma once

#include <optional>
#include <string>

/// One assignment, set or structure of attribute/value text. A node has a value, or children, or
/// neither (an empty set). It owns its children and the nodes that follow it in its list.
struct AttrValNode {
  AttrValNode() = default;
  AttrValNode(std::optional<std::string> nodeName, std::optional<std::string> nodeValue,
              AttrValNode* firstChild = nullptr)
      : name(std::move(nodeName)), value(std::move(nodeValue)), children(firstChild) {}
  AttrValNode(const AttrValNode&) = delete;
  AttrValNode& operator=(const AttrValNode&) = delete;

  /// Frees the children and the rest of the list without recursion, since one line may hold
  /// thousands of nodes.
  ~AttrValNode();

  std::optional<std::string> name;  ///< Empty for the wrapper of a structure at the top level.
  std::optional<std::string> value;
  AttrValNode* children = nullptr;
  AttrValNode* next = nullptr;
};

/// Frees a node, its children and the nodes that follow it.
void freeNodeTree(AttrValNode* node);

/// A list of nodes that knows its end, so that appending does not walk it.
struct AttrValChain {
  AttrValNode* head;
  AttrValNode* tail;

  /// Takes the node and any nodes that follow it.
  void append(AttrValNode* node);
};
