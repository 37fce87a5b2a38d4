#include "utils/base/RegionView.h"

#include <cstddef>
#include <cstring>

namespace orbel {
namespace {

constexpr std::endian kForeignOrder =
    std::endian::native == std::endian::little ? std::endian::big : std::endian::little;

bool declaresCompactForm(std::string_view region) {
  return ByteCursor(region).seek(offsetof(RegionHeader, headerSize)).u8() == sizeof(CompactRegionHeader);
}

/// The marker is written as 64 bits, so only on a little-endian machine is it also the first 32.
std::endian byteOrderOf(std::string_view region) {
  ByteCursor in(region, std::endian::native);
  constexpr size_t kMarker = offsetof(RegionHeader, byteOrderMarker);
  const bool native =
      in.seek(kMarker).u32() == kByteOrderMarker || in.seek(kMarker).u64() == kByteOrderMarker;
  return native ? std::endian::native : kForeignOrder;
}

}  // namespace

RegionView::RegionView(const void* start, uint64_t size)
    : bytes_(static_cast<const char*>(start), size),
      compact_(declaresCompactForm(bytes_)),
      order_(byteOrderOf(bytes_)) {}

RegionHeader RegionView::header() const {
  RegionHeader header{};
  if (!valid()) return header;
  ByteCursor in(bytes_, order_);
  in.bytes(sizeof header.magic).copy(header.magic, sizeof header.magic);
  header.headerSize = in.u8();
  in.bytes(sizeof header.owner).copy(header.owner, sizeof header.owner);
  header.byteOrderMarker = in.u64();
  header.size = word(in);
  header.freeHead = in.u32();
  header.lock = in.u32();
  header.activeHead = word(in);
  header.activeTail = word(in);
  return header;
}

std::string_view RegionView::owner() const {
  const auto field = ByteCursor(bytes_).seek(offsetof(RegionHeader, owner)).bytes(sizeof RegionHeader::owner);
  return field.substr(0, field.find('\0'));
}

std::optional<RegionBlock> RegionView::blockAt(uint64_t offset) const {
  const size_t alignment = compact_ ? alignof(CompactAllocationRecord) : alignof(AllocationRecord);
  if (offset < headerSize() || offset % alignment != 0) return std::nullopt;

  ByteCursor in(bytes_, order_);
  in.seek(offset);
  AllocationRecord record{word(in), word(in), word(in), word(in), word(in)};
  if (compact_ && record.usedLength == CompactAllocationRecord::kUnfilled) {
    record.usedLength = AllocationRecord::kUnfilled;
  }
  const std::string_view data = in.seek(record.dataOffset).bytes(record.blockLength);
  if (!in.ok()) return std::nullopt;
  return RegionBlock{offset, record, data};
}

std::optional<RegionBlock> RegionView::step(RegionList list, RegionCursor& cursor) const {
  using State = RegionCursor::State;
  const auto stop = [&cursor](State state) {
    cursor.state = state;
    return std::nullopt;
  };

  if (cursor.state == State::Fresh) {
    if (!valid()) return stop(State::BadRecord);
    cursor.next = list == RegionList::Free ? header().freeHead : header().activeHead;
    cursor.limit = distinctRecords(cursor.next);
    cursor.state = State::Walking;
  }
  if (cursor.state != State::Walking) return std::nullopt;
  if (cursor.next == 0) return stop(State::Ended);
  if (cursor.next == cursor.current) return stop(State::SelfLoop);
  if (cursor.visited == cursor.limit) return stop(State::Loop);

  auto block = blockAt(cursor.next);
  if (!block) return stop(State::BadRecord);
  cursor.current = cursor.next;
  cursor.next = block->record.next;
  ++cursor.visited;
  return block;
}

RegionCursor RegionView::cursorAt(uint64_t offset) const {
  using State = RegionCursor::State;
  return valid() ? RegionCursor{State::Walking, 0, 0, offset, distinctRecords(offset)}
                 : RegionCursor{State::BadRecord};
}

uint64_t RegionView::distinctRecords(uint64_t head) const {
  const uint64_t most = bytes_.size() / sizeof(CompactAllocationRecord);
  const auto after = [this](uint64_t offset) {
    const auto block = blockAt(offset);
    return block ? block->record.next : 0;
  };

  // Floyd's cycle search. Its loops are bounded as well, since the writer may change the list meanwhile.
  uint64_t slow = head;
  uint64_t fast = head;
  uint64_t steps = 0;
  do {
    slow = after(slow);
    fast = after(after(fast));
    if (fast == 0 || ++steps > most) return most;
  } while (slow != fast);

  uint64_t count = 1;
  for (slow = head; slow != fast && count < most; ++count) {
    slow = after(slow);
    fast = after(fast);
  }
  for (fast = after(slow); fast != slow && count < most; ++count) fast = after(fast);
  return count;
}

}  // namespace orbel
