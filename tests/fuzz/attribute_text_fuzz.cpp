// Any attribute/value text parses or is given up on, and so does the date at the start of any log line,
// with every position inside the text and every node well formed.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/pairscan/AttrValParser.h"
#include "tools/pairscan/log_line_time.h"

namespace {

/// Checks the nodes without recursion: a node has a value or children, never both.
void checkNodes(const AttrValNode* list) {
  std::vector<const AttrValNode*> pending{list};
  while (!pending.empty()) {
    const AttrValNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->value && node->children != nullptr) std::abort();
    pending.push_back(node->next);
    pending.push_back(node->children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const orbel::LogLineTime time = orbel::parseLogLineDateTime(text);
  if (time.end > text.size()) std::abort();

  orbel::AttrValParser parser;
  size_t consumed = 0;
  orbel::ParseOutcome outcome;
  const orbel::AttrValList list = parser.parseAttributeText(text, &consumed, &outcome);
  if (consumed != text.size() || (list != nullptr && outcome == orbel::ParseOutcome::kJammed)) std::abort();
  checkNodes(list.get());
  return 0;
}
