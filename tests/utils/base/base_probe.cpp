// Lets the Python tests reach the library: `create`, `list FILE`, or `scaled` with triples on its input.

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "utils/base/SharedMemoryVariable.h"
#include "utils/base/number_text.h"

namespace {

constexpr int kDamaged = 3;

int createSegment() {
  SharedMemoryVariableNode node(sharedVariableRoot, "io");
  SMV_StandaloneNumeric<unsigned> count(node, "count", 40);
  const SMV_StandaloneString<32> state(sharedVariableRoot, "state", "ready");
  count.increment();
  uint64_t size = 10000;
  if (sharedVariableRoot.createSegment("/usr/local/bin/server", &size) == nullptr) return 1;
  count.increment();
  return 0;
}

/// The file is copied to the heap, where a sanitizer sees a read past its end.
int listSegment(const char* name) {
  std::ifstream file(name, std::ios::binary);
  std::vector<char> region(std::istreambuf_iterator<char>(file), {});
  region.shrink_to_fit();
  SharedMemorySegment segment;
  if (!segment.attach(region.data(), region.size())) return kDamaged;

  const bool sameOrder = segment.view().sameOrder();
  orbel::RegionCursor cursor;
  while (const VariableRecord* record = segment.nextRecord(cursor)) {
    char path[256];
    char line[512];
    if (variableRecordPath(record, path, sizeof path, region.data(), region.size(), sameOrder) < 0)
      return kDamaged;
    std::cout << formatVariableRecord(record, line, sizeof line, ~0u, path, sameOrder) << '\n';
  }
  return cursor.damaged() ? kDamaged : 0;
}

int printScaled() {
  int64_t value;
  uint32_t precision;
  int32_t decimals;
  while (std::cin >> value >> precision >> decimals) {
    char text[64];
    std::cout << scaledToFixedText(text, sizeof text, value, precision, nullptr, decimals) << '\n';
  }
  return 0;
}

}  // namespace

int main(int, char** argv) {
  const std::string_view command = argv[1];
  if (command == "create") return createSegment();
  return command == "list" ? listSegment(argv[2]) : printScaled();
}
