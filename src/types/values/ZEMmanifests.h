#pragma once

#include <cstdint>

/// The kinds of value. The numbers travel in the value encoding, in method signatures and in
/// compiled objects.
enum ZEMtypeTag : uint32_t {
  ZEM_NIL = 0,
  ZEM_INT32 = 1,
  ZEM_INT64 = 2,
  ZEM_FLOAT = 3,
  ZEM_DOUBLE = 4,
  ZEM_OID = 5,
  ZEM_STRING = 6,
  ZEM_ARRAY = 7,
  ZEM_ASSOC = 8,
  ZEM_SET = 10,
  ZEM_NLM = 11,
  ZEM_FIXED = 12,
  ZEM_POINTER = 13,
  ZEM_ANY = 14,
  ZEM_UINT32 = 17,
  ZEM_UINT64 = 18,
  ZEM_UINT16 = 19,
  ZEM_UINT8 = 20,
};

enum class ZEMstorageClass : uint8_t { None = 0, Plain = 1, Fixed = 2, Counted = 3 };

/// One row of the type table.
struct ZEMmanifest {
  ZEMstorageClass storageClass;
  uint8_t canonicalTag;   ///< The signed kind that an unsigned kind maps onto.
  char typeName[17];      ///< As messages name the kind.
  char manifestName[12];  ///< The name of the tag's constant.
};

inline constexpr uint32_t kTypeTagCount = 32;

inline constexpr ZEMmanifest ZEMmanifests[kTypeTagCount] = {
    {ZEMstorageClass::Plain, ZEM_NIL, "nil", "ZEM_NIL"},
    {ZEMstorageClass::Plain, ZEM_INT32, "int32", "ZEM_INT32"},
    {ZEMstorageClass::Plain, ZEM_INT64, "int64", "ZEM_INT64"},
    {ZEMstorageClass::Plain, ZEM_FLOAT, "float", "ZEM_FLOAT"},
    {ZEMstorageClass::Plain, ZEM_DOUBLE, "double", "ZEM_DOUBLE"},
    {ZEMstorageClass::Counted, ZEM_OID, "oid", "ZEM_OID"},
    {ZEMstorageClass::Counted, ZEM_STRING, "string", "ZEM_STRING"},
    {ZEMstorageClass::Counted, ZEM_ARRAY, "array", "ZEM_ARRAY"},
    {ZEMstorageClass::Counted, ZEM_ASSOC, "assoc", "ZEM_ASSOC"},
    {ZEMstorageClass::Plain, ZEM_NIL, "UNKNOWN_TYPE(9)", "ZEM_NIL"},
    {ZEMstorageClass::Counted, ZEM_SET, "set", "ZEM_SET"},
    {ZEMstorageClass::Counted, ZEM_NLM, "nlm", "ZEM_NLM"},
    {ZEMstorageClass::Fixed, ZEM_FIXED, "fixed", "ZEM_FIXED"},
    {ZEMstorageClass::Plain, ZEM_POINTER, "pointer", "ZEM_POINTER"},
    {ZEMstorageClass::Plain, ZEM_ANY, "any", "ZEM_ANY"},
    {ZEMstorageClass::Plain, ZEM_NIL, "UNKNOWN_TYPE(15)", "ZEM_NIL"},
    {ZEMstorageClass::Plain, ZEM_NIL, "UNKNOWN_TYPE(16)", "ZEM_NIL"},
    {ZEMstorageClass::Plain, ZEM_INT32, "uint32", "ZEM_UINT32"},
    {ZEMstorageClass::Plain, ZEM_INT64, "uint64", "ZEM_UINT64"},
    {ZEMstorageClass::Plain, ZEM_INT32, "uint16", "ZEM_UINT16"},
    {ZEMstorageClass::Plain, ZEM_INT32, "uint8", "ZEM_UINT8"},
};

constexpr const ZEMmanifest& ZEMmanifestOf(uint32_t tag) { return ZEMmanifests[tag % kTypeTagCount]; }
constexpr const char* ZEMtypeName(uint32_t tag) { return ZEMmanifestOf(tag).typeName; }

namespace orbel {

/// A set of tags in one word, so that a test for membership needs no memory access.
class TagSet {
 public:
  template <class... Tags>
  constexpr explicit TagSet(Tags... tags) : bits_((0U | ... | (1U << tags))) {}

  constexpr bool contains(uint32_t tag) const { return tag < kTypeTagCount && (bits_ >> tag & 1) != 0; }
  constexpr TagSet operator|(TagSet other) const {
    other.bits_ |= bits_;
    return other;
  }

 private:
  uint32_t bits_;
};

inline constexpr TagSet kIntegerKinds(ZEM_INT32, ZEM_INT64, ZEM_UINT64, ZEM_UINT32, ZEM_UINT16, ZEM_UINT8);
inline constexpr TagSet kScalarKinds = kIntegerKinds | TagSet(ZEM_FLOAT, ZEM_DOUBLE);
inline constexpr TagSet kNumericKinds = kScalarKinds | TagSet(ZEM_FIXED);

/// Kinds whose payload is the whole value.
inline constexpr TagSet kSelfContainedKinds = kScalarKinds | TagSet(ZEM_NIL);

/// Kinds that own a holder, which has to be released.
inline constexpr TagSet kReferenceKinds = [] {
  TagSet kinds;
  for (uint32_t tag = 0; tag < kTypeTagCount; ++tag) {
    if (ZEMmanifests[tag].storageClass > ZEMstorageClass::Plain) kinds = kinds | TagSet(tag);
  }
  return kinds;
}();

/// Kinds that can be copied into a variable or a container.
inline constexpr TagSet kDataKinds = kSelfContainedKinds | kReferenceKinds;

}  // namespace orbel

/// Packs the low four bits of up to eight tags into a signature word, the first in the highest field
/// and 0xF for missing ones. The mask, when asked for, has 0 where the tag is `any` or missing.
uint32_t packSignature(int32_t argumentCount, const uint32_t* tags, uint32_t* mask);
