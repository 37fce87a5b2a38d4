#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "types/values/ZEMmanifests.h"
#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMstring.h"
#include "types/values/kinds.h"

/// Selects a 64-bit payload of a value: `x.ZEM_EXT_TYPE(i64)`.
#define ZEM_EXT_TYPE(member) value.member

struct ZEMfixedConstant;

using ARRAY_SUBSCRIPT_t = uint64_t;

/// The one value type: an 8-byte payload and a tag.
///
/// Numbers live in the payload. A reference kind owns one reference on a storage, so copying a value
/// shares the storage and a change copies it first. A pointer value refers to another value, which must
/// outlive it: assignment writes through a pointer on the left and reads through one on the right.
///
/// A value has no lock, but values that share a storage may live in different threads. Sixteen zero
/// bytes are a nil value. "types/values.h" brings the containers and the operators too.
class ZEMtype {
 public:
  union Payload {
    uint64_t ui64;
    int64_t i64;
    double df;
    int32_t i;
    uint32_t ui;  ///< Also uint16 and uint8, zero-extended.
    float f;
    ZEMtype* pointer;
    ZEMset* set;
    ZEMreferenceCount* storage;           ///< Of every reference kind but set.
    unsigned char holder[sizeof(void*)];  ///< The same word, seen as the holder that as<H>() gives.
  };

  Payload value{};
  uint32_t type = ZEM_NIL;

  constexpr ZEMtype() = default;
  template <orbel::PlainNumber T>
  constexpr ZEMtype(T number) : value{payloadOf(number)}, type(orbel::kKindOf<T>) {}
  template <orbel::PayloadHolder H>
  ZEMtype(H holder) : value{.storage = holder.release()}, type(orbel::kKindOf<H>) {
    static_assert(sizeof(H) == sizeof(Payload), "a holder is one word");
  }
  ZEMtype(const ZEMset& set);

  /// Strings of the text kind, with their own copy of the text.
  ZEMtype(const char* text) : ZEMtype(ZEMstring(text)) {}
  ZEMtype(std::string_view text) : ZEMtype(ZEMstring(text)) {}
  ZEMtype(const std::string& text) : ZEMtype(ZEMstring(text)) {}

  /// Copies the end of `other`'s pointer chain. A tag that names no data ends the process.
  ZEMtype(const ZEMtype& other) : value(other.value), type(other.type) {
    if (!orbel::kSelfContainedKinds.contains(type)) setBits(share(bits()));
  }
  /// Takes `other` as it is, a pointer value too, and leaves nil.
  ZEMtype(ZEMtype&& other) noexcept : value(other.value), type(other.type) { other.setBits({}); }
  ~ZEMtype() { release(bits()); }

  /// The default value of a kind; see initializeAsType.
  static ZEMtype ofType(int32_t tag);
  static ZEMtype pointerTo(ZEMtype& target) { return ZEMtype(Bits{{.pointer = &target}, ZEM_POINTER}); }

  /// Assigns to the end of this value's pointer chain, and returns that. The right side is taken before
  /// the left is evaluated or released, so `a = a[0]` and `a[0] = a` both store the old value.
  ZEMtype& operator=(ZEMtype right) noexcept {
    if (right.isPointer()) [[unlikely]]
      right.setBits(share(right.bits()));
    return target().replace(std::move(right));
  }
  template <orbel::PlainNumber T>
  ZEMtype& operator=(T number) {
    return target().replace(number);
  }
  /// Unlike the other forms, replaces a pointer value.
  ZEMtype& operator=(const char* text) { return replace(text); }
  ZEMtype& operator=(const ZEMfixedConstant* constant);

  /// Overwrites this very value, following pointers on neither side.
  ZEMtype& replace(ZEMtype replacement) noexcept {
    const Bits old = bits();
    setBits(replacement.bits());
    replacement.setBits(old);
    return *this;
  }
  ZEMtype& assignFixed(const ZEMfixed& number);
  /// Takes over a value made with `new`, and frees it.
  ZEMtype& adoptValue(ZEMtype* source);

  /// Zero, an unset string or an empty container; nil for oid, nlm, pointer and any. A tag that names no
  /// type ends the process.
  void initializeAsType(int32_t tag) { replace(ofType(tag)); }
  /// Leaves nil.
  void releaseValue() { replace(ZEMtype()); }
  /// Gives a string, array, assoc or set a storage that no other value shares.
  void makeValueUnique();

  bool isNil() const { return type == ZEM_NIL; }
  bool isPointer() const { return type == ZEM_POINTER; }
  bool isString() const { return type == ZEM_STRING; }
  bool isArray() const { return type == ZEM_ARRAY; }
  bool isAssoc() const { return type == ZEM_ASSOC; }
  bool isSet() const { return type == ZEM_SET; }
  bool isOID() const { return type == ZEM_OID; }
  bool isInteger() const { return orbel::kIntegerKinds.contains(type); }
  /// Integer, floating or fixed.
  bool isNumeric() const { return orbel::kNumericKinds.contains(type); }

  /// The end of the pointer chain: the value itself unless it is a pointer.
  ZEMtype& target() {
    ZEMtype* end = this;
    while (end->isPointer()) [[unlikely]] end = end->value.pointer;
    return *end;
  }
  const ZEMtype& target() const { return const_cast<ZEMtype*>(this)->target(); }

  /// The holder of a value known to be of that kind. Pointers are not followed.
  template <orbel::PayloadHolder H>
  H& as() {
    return *reinterpret_cast<H*>(&value);
  }
  template <orbel::PayloadHolder H>
  const H& as() const {
    return *reinterpret_cast<const H*>(&value);
  }
  ZEMstring& asString() { return as<ZEMstring>(); }
  const ZEMstring& asString() const { return as<ZEMstring>(); }
  ZEMarray& asArray() { return as<ZEMarray>(); }
  const ZEMarray& asArray() const { return as<ZEMarray>(); }
  ZEMassoc& asAssoc() { return as<ZEMassoc>(); }
  const ZEMassoc& asAssoc() const { return as<ZEMassoc>(); }
  ZEMset& asSet() { return *value.set; }
  const ZEMset& asSet() const { return *value.set; }
  const ZEMoid& asOID() const { return as<ZEMoid>(); }
  const ZEMnlm& asNLM() const { return as<ZEMnlm>(); }
  const ZEMfixed& asFixed() const { return as<ZEMfixed>(); }

  /// The truth test of the language, after pointers: nil and the zero of every numeric kind are false.
  bool isTrue() const { return type == ZEM_INT32 ? value.i != 0 : isTrueOfAnyKind(); }
  explicit operator bool() const { return isTrue(); }

  /// The number after pointers, converted as convertedTo does.
  template <orbel::PlainNumber T>
  T toNumber() const {
    constexpr ZEMtypeTag kind = orbel::kKindOf<T>;
    return type == kind ? payloadAs<T>() : convertedTo(kind).template payloadAs<T>();
  }
  template <orbel::PlainNumber T>
  explicit operator T() const {
    return toNumber<T>();
  }
  /// The number after pointers as a value of a numeric kind: integers keep their low bits, floating
  /// numbers are truncated and fixed ones rounded. What is not a number gives zero.
  ZEMtype convertedTo(uint32_t numericKind) const;
  /// The payload of a value known to be of T's kind.
  template <orbel::PlainNumber T>
  T payloadAs() const {
    if constexpr (orbel::kKindOf<T> == ZEM_FLOAT) return value.f;
    if constexpr (orbel::kKindOf<T> == ZEM_DOUBLE) return static_cast<T>(value.df);
    return static_cast<T>(sizeof(T) == sizeof(uint64_t) ? value.ui64 : value.ui);
  }

  /// Element access. An index selects an array's element or an assoc's slot, a key an assoc's entry.
  ///
  /// The writable forms make the storage unique and insert a missing element; the read-only forms give
  /// nil for one, except that through a pointer value they act as the writable ones. Any other kind is
  /// a bad pair (see ZEMbadType) and gives the container itself, so check the kind of outside data first.
  ZEMtype& operator[](ARRAY_SUBSCRIPT_t index);
  const ZEMtype& operator[](ARRAY_SUBSCRIPT_t index) const;
  ZEMtype& operator[](const ZEMstring& key);
  const ZEMtype& operator[](const ZEMstring& key) const;
  ZEMtype& operator[](const ZEMtype& index);
  const ZEMtype& operator[](const ZEMtype& index) const;
  ZEMtype& operator[](const char* key);
  const ZEMtype& operator[](const char* key) const;
  /// An int32 index is zero-extended, as an int32 index value is.
  ZEMtype& operator[](int32_t index) { return (*this)[ARRAY_SUBSCRIPT_t{static_cast<uint32_t>(index)}]; }
  const ZEMtype& operator[](int32_t index) const {
    return (*this)[ARRAY_SUBSCRIPT_t{static_cast<uint32_t>(index)}];
  }
  ZEMtype& operator[](uint32_t index) { return (*this)[ARRAY_SUBSCRIPT_t{index}]; }
  const ZEMtype& operator[](uint32_t index) const { return (*this)[ARRAY_SUBSCRIPT_t{index}]; }
  ZEMtype& operator[](int64_t index) { return (*this)[static_cast<ARRAY_SUBSCRIPT_t>(index)]; }
  const ZEMtype& operator[](int64_t index) const { return (*this)[static_cast<ARRAY_SUBSCRIPT_t>(index)]; }

 private:
  /// A value without ownership. The slow paths take and give these, so that the inline paths need not
  /// take a temporary's address and can keep it in registers.
  struct Bits {
    Payload value;
    uint32_t type;
  };

  explicit ZEMtype(Bits bits) : value(bits.value), type(bits.type) {}
  Bits bits() const { return {value, type}; }
  void setBits(Bits bits) {
    value = bits.value;
    type = bits.type;
  }

  template <orbel::PlainNumber T>
  static constexpr uint64_t payloadOf(T number) {
    if constexpr (orbel::kKindOf<T> == ZEM_FLOAT) return std::bit_cast<uint32_t>(static_cast<float>(number));
    if constexpr (orbel::kKindOf<T> == ZEM_DOUBLE)
      return std::bit_cast<uint64_t>(static_cast<double>(number));
    return sizeof(T) == sizeof(uint64_t) ? static_cast<uint64_t>(number) : static_cast<uint32_t>(number);
  }

  static Bits share(Bits source);
  static void release(Bits bits) {
    if (orbel::kReferenceKinds.contains(bits.type)) releaseHolder(bits);
  }
  static void releaseHolder(Bits bits);
  bool isTrueOfAnyKind() const;
};

static_assert(sizeof(ZEMtype) == 16 && std::endian::native == std::endian::little);

/// A cast to this selects the read-only subscripts.
using READ_ONLY_ZEMtype = const ZEMtype&;

/// What a read of a missing element gives.
extern const ZEMtype& sharedNilValue;

/// A string value that borrows a text which outlives it and ends in a zero byte.
ZEMtype ZEMshareConstant(ZEMstringInROM text, size_t length);

/// Ends the process after an operation on a tag that names no type.
[[noreturn]] void badTypeBreakpoint();
