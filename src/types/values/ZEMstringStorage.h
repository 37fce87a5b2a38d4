#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "types/values/ZEMreferenceCount.h"

/// Printing and encoding honour the kind of a string; comparisons ignore it. It is five bits wide, and
/// joining strings ORs their kinds.
enum class ZEMstringKind : uint8_t { None = 0, Text = 1, Binary = 3, Wide = 0x10 };

inline constexpr uint8_t kStringKindMask = 0x1F;

constexpr ZEMstringKind operator|(ZEMstringKind a, ZEMstringKind b) {
  return static_cast<ZEMstringKind>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

/// Marks a text that outlives every string made from it and ends in a zero byte, so it can be borrowed.
struct ZEMstringInROM {
  constexpr explicit ZEMstringInROM(const char* constant) : text(constant) {}
  const char* text;
};

/// The bytes of a string, owned or borrowed. They may include zero bytes.
class ZEMstringStorage final : public ZEMreferenceCount {
 public:
  /// As a length: up to the first zero byte.
  static constexpr size_t kMeasure = ~size_t{0};
  /// Longer constants are copied.
  static constexpr size_t kMaxBorrowedLength = 0xFFFFFF;

  /// The kind of a string that was given none.
  static constexpr ZEMstringKind defaultKindFor(size_t length) {
    return length > 1 ? ZEMstringKind::Binary : ZEMstringKind::Text;
  }

  /// The unset string: of length 0 and no kind, but c_str() reads "[STRING NOT SET]".
  ZEMstringStorage();
  /// These two keep the kind as given, None too.
  ZEMstringStorage(const char* text, ZEMstringKind kind);
  ZEMstringStorage(std::string bytes, ZEMstringKind kind) : kind_(kind), owned_(std::move(bytes)) {}
  /// Borrows. Kind None means text when the length is measured.
  ZEMstringStorage(ZEMstringInROM constant, size_t length, ZEMstringKind kind);
  /// Copies. Kind None means text when the length is measured, else binary.
  ZEMstringStorage(const void* bytes, size_t length, ZEMstringKind kind);
  /// Zero bytes. Kind None means defaultKindFor(length).
  ZEMstringStorage(size_t length, ZEMstringKind kind);

  /// The copy always owns its bytes.
  ZEMstringStorage* deepCopy() const override;

  std::string_view view() const {
    return isBorrowed() ? std::string_view(borrowed_, borrowedLength_) : owned_;
  }
  size_t length() const { return view().size(); }
  const char* data() const { return view().data(); }
  const char* c_str() const { return data(); }
  int8_t at(size_t position) const { return static_cast<int8_t>(data()[position]); }
  ZEMstringKind kind() const { return kind_; }
  bool isBorrowed() const { return borrowed_ != nullptr; }

  // Changes, for a storage that is unique. Those that touch the bytes first copy borrowed text.
  char* writableData() { return ownBytes().data(); }
  /// Cuts, or extends with zero bytes.
  void resize(size_t length);
  void append(std::string_view bytes) { ownBytes().append(bytes); }
  void setKind(ZEMstringKind kind) { kind_ = kind; }
  /// Binary when there is a control character other than white space, else text.
  void classify();

  /// A new storage with the bytes of both.
  static ZEMstringStorage* concatenate(const ZEMstringStorage& first, const ZEMstringStorage& second);

  /// Bytes compare as unsigned, and a prefix comes first.
  bool operator==(const ZEMstringStorage& other) const { return this == &other || view() == other.view(); }
  std::strong_ordering operator<=>(const ZEMstringStorage& other) const { return view() <=> other.view(); }
  /// Compares c_str(), so stops at the first zero byte.
  bool operator==(const char* text) const { return std::string_view(c_str()) == text; }

 private:
  std::string& ownBytes();

  ZEMstringKind kind_;
  uint32_t borrowedLength_ : 24 = 0;
  const char* borrowed_ = nullptr;
  std::string owned_;
};
