#include "types/values/ZEMstringStorage.h"

#include <algorithm>

#include "types/values/ZEMprofileRecord.h"
#include "types/values/characters.h"

namespace {

ZEM_DEFINE_COUNTER(totalStringDeepCopies);

constexpr std::string_view kUnset("[STRING NOT SET]", 0);
constexpr std::string_view kNoText("[ZEMstring NOT initialized]", 0);

ZEMstringKind kindOr(ZEMstringKind kind, ZEMstringKind fallback) {
  return kind != ZEMstringKind::None ? kind : fallback;
}

std::string_view bytesAt(const void* bytes, size_t length) {
  const auto* text = static_cast<const char*>(bytes);
  return length == ZEMstringStorage::kMeasure ? std::string_view(text) : std::string_view(text, length);
}

}  // namespace

ZEMstringStorage::ZEMstringStorage() : kind_(ZEMstringKind::None), borrowed_(kUnset) {}

ZEMstringStorage::ZEMstringStorage(const char* text, ZEMstringKind kind) : kind_(kind) {
  if (text == nullptr) {
    borrowed_ = kNoText;
  } else {
    owned_ = text;
  }
}

ZEMstringStorage::ZEMstringStorage(ZEMstringInROM constant, size_t length, ZEMstringKind kind)
    : kind_(length == kMeasure ? kindOr(kind, ZEMstringKind::Text) : kind),
      borrowed_(constant.text != nullptr ? bytesAt(constant.text, length) : kNoText) {
  if (borrowed_.size() > kMaxBorrowedLength) ownBytes();
}

ZEMstringStorage::ZEMstringStorage(const void* bytes, size_t length, ZEMstringKind kind)
    : kind_(kindOr(kind, length == kMeasure ? ZEMstringKind::Text : ZEMstringKind::Binary)),
      owned_(length != 0 ? bytesAt(bytes, length) : "") {}

ZEMstringStorage::ZEMstringStorage(size_t length, ZEMstringKind kind)
    : kind_(kindOr(kind, defaultKindFor(length))), owned_(length, '\0') {}

ZEMstringStorage* ZEMstringStorage::deepCopy() const {
  totalStringDeepCopies().increment();
  return new ZEMstringStorage(std::string(view()), kind_);
}

std::string& ZEMstringStorage::ownBytes() {
  if (isBorrowed()) owned_ = std::exchange(borrowed_, {});
  return owned_;
}

void ZEMstringStorage::resize(size_t newLength) {
  if (newLength != length() && data() != kNoText.data()) ownBytes().resize(newLength);
}

void ZEMstringStorage::classify() {
  const std::string_view bytes = view();
  const bool binary = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return orbel::isControlByte(c) && !orbel::isSpaceByte(c); });
  kind_ = binary ? ZEMstringKind::Binary : ZEMstringKind::Text;
}

ZEMstringStorage* ZEMstringStorage::concatenate(const ZEMstringStorage& first,
                                                const ZEMstringStorage& second) {
  std::string bytes;
  bytes.reserve(first.length() + second.length());
  bytes.append(first.view()).append(second.view());
  return new ZEMstringStorage(std::move(bytes), first.kind_ | second.kind_);
}
