#include "utils/logging/binary_record.h"

#include <cstdio>
#include <cstring>

#include "utils/base/round_up.h"
#include "utils/io/IO_Processor.h"
#include "utils/logging/SlotWriter.h"
#include "utils/logging/logging_api.h"
#include "utils/logging/source_paths.h"
#include "utils/time/clock.h"

namespace {

using orbel::SlotWriter;

/// The header, and one aligned unit for the terminators of the two texts.
constexpr size_t kSmallestArea = sizeof(BinaryLogHeader) + kBinaryLogAlignment;

size_t aligned(size_t size) { return orbel::roundUp(size, kBinaryLogAlignment); }

template <typename T>
std::string_view bytesOf(const T& object) {
  return {reinterpret_cast<const char*>(&object), sizeof object};
}

/// What follows an element's header.
struct ElementData {
  size_t paddedSize() const { return aligned(bytes.size() + terminated); }

  std::string_view bytes;
  bool terminated = false;
};

ElementData dataOf(const LogElement& element) {
  using Type = LogElementType;
  const std::string_view word = bytesOf(element.value);
  switch (element.type) {
    case Type::Int32:
    case Type::Uint32:
    case Type::Float:
      return {word.substr(0, sizeof(uint32_t))};
    case Type::Int64:
    case Type::Uint64:
    case Type::Double:
    case Type::Tagged64:
    case Type::OtherTagged64:
      return {word};
    case Type::Text:
    case Type::BufferText:
      return {element.bytes(), element.length > 0};
    case Type::RawBytes:
      return {element.length > 0 ? element.bytes() : word};
    case Type::InlineBytes:
    case Type::Bytes:
    case Type::BufferBytes:
    case Type::LowerHex:
    case Type::UpperHex:
      return {element.bytes()};
  }
  std::fprintf(stderr, "Type not really recognized: %u\n", static_cast<unsigned>(element.type));
  return {element.bytes()};
}

class RecordEncoder {
 public:
  /// The area has at least kSmallestArea bytes.
  RecordEncoder(std::span<char> area, const LogMessageRecord& record, uint8_t flags)
      : start_(area.data()), out_(area.first(area.size() - area.size() % kBinaryLogAlignment)) {
    std::memcpy(header_.magic, kBinaryLogMagic, sizeof header_.magic);
    header_.flags = flags;
    header_.nanoseconds = static_cast<uint64_t>(record.seconds) * kNanosecondsPerSecond + record.nanoseconds;
    header_.threadId = record.threadId;
    header_.line = record.line;
    header_.severity = record.severity;
    out_.commit(sizeof header_);

    addTexts(record, flags);
    for (uint32_t i = 0; i < record.elementCount; ++i) addElement(record.elements[i]);
    header_.totalLength = offset();
    std::memcpy(start_, &header_, sizeof header_);
  }

  size_t length() const { return out_.used(); }
  size_t uncutLength() const { return uncutLength_; }
  size_t merges() const { return out_.merges(); }

 private:
  uint32_t offset() const { return static_cast<uint32_t>(out_.used()); }

  void addTexts(const LogMessageRecord& record, uint8_t flags) {
    const bool withFormat = flags & kLogKeepFormat;
    header_.nameOffset = offset();
    if (flags & kLogShowFile) addText(stripFilePrefix(record.sourceFile), withFormat);
    header_.nameEnd = offset();
    if (withFormat) addText(record.format != nullptr ? record.format : "", false);
    pad();
    uncutLength_ = aligned(uncutLength_);
    header_.firstElement = offset();
  }

  void addText(std::string_view text, bool anotherFollows) {
    uncutLength_ += text.size() + 1;
    out_.copy(text.substr(0, out_.room() - 1 - anotherFollows));
    out_.terminate();
  }

  void addElement(const LogElement& element) {
    const ElementData data = dataOf(element);
    const size_t size = sizeof(BinaryElementHeader) + data.paddedSize();
    const bool fits = uncutLength_ == out_.used() && size <= out_.room();
    uncutLength_ += size;
    if (!fits) return;

    const BinaryElementHeader header{
        element.type, element.length, static_cast<uint32_t>(data.paddedSize()), sizeof header, {}};
    out_.render(bytesOf(header));
    out_.copy(data.bytes);
    if (data.terminated) out_.terminate();
    pad();
    ++header_.elementCount;
  }

  void pad() {
    static constexpr char kZeros[kBinaryLogAlignment] = {};
    out_.copy({kZeros, aligned(out_.used()) - out_.used()});
  }

  char* start_;
  SlotWriter out_;
  BinaryLogHeader header_{};
  size_t uncutLength_ = sizeof header_;
};

}  // namespace

AllocationRecord* prepareBinaryRecord(const LogMessageRecord& record, uint8_t flags, uint32_t* length,
                                      bool direct) {
  const orbel::CancellationHold hold;
  LogManager& manager = *record.manager;
  if (length != nullptr) *length = 0;
  AllocationRecord* slot = manager.takeSlot();
  if (slot == nullptr) return nullptr;

  const std::span<char> area = manager.writer().payloadArea(slot);
  if (area.size() < kSmallestArea) {
    orbel::reportTruncatedLength(kSmallestArea, area.size());
    manager.ring().release(slot);
    return nullptr;
  }
  const RecordEncoder encoded(area, record, flags);
  if (encoded.uncutLength() > encoded.length())
    orbel::reportTruncatedLength(encoded.uncutLength(), area.size());
  orbel::coalescedPieces.value.increment(static_cast<unsigned>(1 + encoded.merges()));

  const size_t handled = direct ? manager.writeDirectly(slot, encoded.length()) : encoded.length();
  if (handled != encoded.length()) {
    std::fprintf(stderr, "prepareBinaryRecord: only wrote %zu bytes but expected %zu\n", handled,
                 encoded.length());
  }
  if (length != nullptr) *length = static_cast<uint32_t>(handled);
  return manager.finishSlot(slot, encoded.length(), direct);
}
