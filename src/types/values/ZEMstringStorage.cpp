#include "types/values/ZEMstringStorage.h"

#include <algorithm>

#include "types/values/ZEMprofileRecord.h"
#include "types/values/characters.h"

namespace {

ZEM_DEFINE_COUNTER(totalStringDeepCopies);

constexpr char kUnset[] = "[STRING NOT SET]";
constexpr char kNoText[] = "[ZEMstring NOT initialized]";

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
    : kind_(length == kMeasure ? kindOr(kind, ZEMstringKind::Text) : kind) {
  const std::string_view text =
      constant.text != nullptr ? bytesAt(constant.text, length) : std::string_view(kNoText, 0);
  if (text.size() > kMaxBorrowedLength) {
    owned_ = text;
  } else {
    borrowed_ = text.data();
    borrowedLength_ = static_cast<uint32_t>(text.size());
  }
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
  if (isBorrowed()) owned_.assign(std::exchange(borrowed_, nullptr), borrowedLength_);
  return owned_;
}

void ZEMstringStorage::resize(size_t newLength) {
  if (newLength != length() && data() != &kNoText[0]) ownBytes().resize(newLength);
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
