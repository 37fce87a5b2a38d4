#include "types/operators/type_conversion.h"

#include <gtest/gtest.h>

#include "types/values/ZEMmanifests.h"

namespace {

TEST(TypeConversion, TheFirstMatchingRuleDecides) {
  constexpr uint32_t kLateString = kLateCheckedTypeFlag | ZEM_STRING;
  const struct {
    uint32_t value, declared;
    int code;
  } cases[] = {
      {ZEM_ARRAY, ZEM_ARRAY, 0x07},   {kLateString, kLateString, 0x07}, {ZEM_INT32, kLateString, 0x82},
      {ZEM_NIL, ZEM_ANY, 0x82},       {ZEM_POINTER, ZEM_UINT8, 0x82},   {ZEM_POINTER, ZEM_NIL, 0x02},
      {ZEM_NIL, ZEM_OID, 0x02},       {ZEM_STRING, ZEM_OID, 0x40},      {ZEM_NIL, ZEM_STRING, 0x40},
      {ZEM_INT64, ZEM_INT32, 0x22},   {ZEM_INT32, ZEM_INT64, 0x16},     {ZEM_UINT64, ZEM_INT32, 0x2A},
      {ZEM_UINT32, ZEM_UINT64, 0x16}, {ZEM_DOUBLE, ZEM_INT64, 0x20},    {ZEM_FLOAT, ZEM_INT32, 0x40},
      {ZEM_DOUBLE, ZEM_FLOAT, 0x26},  {ZEM_UINT8, ZEM_UINT16, 0x40},    {ZEM_INT32, ZEM_FIXED, 0x40},
      {9, ZEM_INT32, 0x40},           {0x201, ZEM_INT32, 0x40},
  };
  for (const auto& [value, declared, code] : cases) {
    EXPECT_EQ(typeConversionRule(value, declared), code) << value << " into " << declared;
  }
}

}  // namespace
