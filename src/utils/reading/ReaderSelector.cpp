#include "utils/reading/ReaderSelector.h"

#include <fcntl.h>

#include "utils/base/unique_fd.h"

uint16_t matchPrefix(const ReaderSelector& entry, const char* bytes) {
  uint16_t equal = 0;
  for (size_t i = 0; i < ReaderSelector::kPrefixSize; ++i) {
    if (bytes[i] == entry.prefix[i]) equal |= 1U << i;
  }
  return equal & entry.byteMask;
}

const ReaderSelector* findReaderSelector(const char* name, const ReaderSelector* table) {
  // Reading by position fails on a pipe, whose first bytes would otherwise be lost to the real reader.
  const orbel::UniqueFd file(open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  char bytes[ReaderSelector::kPrefixSize];
  if (!file || pread(file.get(), bytes, sizeof bytes, 0) != sizeof bytes) return nullptr;
  for (const ReaderSelector* entry = table; entry->reader != nullptr; ++entry) {
    if (matchPrefix(*entry, bytes) == entry->byteMask) return entry;
  }
  return nullptr;
}
