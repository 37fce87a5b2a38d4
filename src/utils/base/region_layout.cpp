#include "utils/base/region_layout.h"

#include <unistd.h>

#include <string>

#include "utils/base/BoundedText.h"

namespace {

template <typename Word>
void writeHeader(BasicRegionHeader<Word>& header, std::string_view owner, std::string_view magic, Word size) {
  header = {};
  magic.copy(header.magic, sizeof header.magic);
  header.headerSize = sizeof header;
  orbel::BoundedText(header.owner, sizeof header.owner) << owner << ':' << std::to_string(getpid());
  header.byteOrderMarker = kByteOrderMarker;
  header.size = size;
}

}  // namespace

void writeRegionHeader(RegionHeader* header, std::string_view owner, std::string_view magic, uint64_t size) {
  writeHeader(*header, owner, magic, size);
}

void writeCompactRegionHeader(CompactRegionHeader* header, std::string_view owner, std::string_view magic,
                              uint32_t size) {
  writeHeader(*header, owner, magic, size);
}
