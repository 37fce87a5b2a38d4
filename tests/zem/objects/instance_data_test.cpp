#include <gtest/gtest.h>

#include "support/value_testing.h"
#include "zem/objects/ZEMclass.h"

namespace {

/// Laid out as generated code does it: the widest first.
struct Variables {
  ZEMtype big = int64_t{0};
  ZEMtype text;
  double real = 0;
  int32_t count = 7;
  float ratio = 0;
  uint32_t flags = 0;
  uint16_t port = 0;
  uint8_t byte = 0;
};

constexpr ZEMinstanceVarDescr kVariables[] = {
    {"big", ZEM_INT64, ZEM_ANY},      {"text", ZEM_STRING, ZEM_ANY},   {"real", ZEM_DOUBLE, ZEM_DOUBLE},
    {"count", ZEM_INT32, ZEM_INT32},  {"ratio", ZEM_FLOAT, ZEM_FLOAT}, {"flags", ZEM_UINT32, ZEM_UINT32},
    {"port", ZEM_UINT16, ZEM_UINT16}, {"byte", ZEM_UINT8, ZEM_UINT8},  {nullptr, 0, 0}};

/// The tests supply the instance data themselves.
const ZEMclass& nativeClass(const char* name, uint32_t size, const ZEMinstanceVarDescr* table) {
  ZEMclass* record = ZEMdefineNewClass(
      "Data", name, 1, size, false, nullptr, [](const ZEMclass*) -> void* { return nullptr; },
      [](const ZEMclass*, void*) {});
  record->setStorageDescription(table);
  return *record;
}

TEST(InstanceData, EveryStorageTypeTravelsByPositionAndByName) {
  const ZEMclass& record = nativeClass("Every", sizeof(Variables), kVariables);
  const Variables source{int64_t{1} << 40, "words", 2.5, -3, 0.25F, 0x80000000, 65535, 200};
  const ZEMarray expected = ZEMarray::of(
      {int64_t{1} << 40, "words", 2.5, -3, 0.25F, 0x80000000, uint16_t{65535}, ZEMstring("\xC8")});
  EXPECT_SAME(record.exportInstanceData(&source, false), expected);
  EXPECT_EQ(record.exportInstanceData(&source, true)["byte"].asString().kind(), ZEMstringKind::Binary);

  for (const bool byName : {false, true}) {
    Variables copy;
    ASSERT_EQ(record.importInstanceData(&copy, record.exportInstanceData(&source, byName)), 0);
    EXPECT_SAME(record.exportInstanceData(&copy, false), expected);
  }
}

TEST(InstanceData, NumberFieldsTakeOnlyNumbers) {
  const ZEMclass& record = nativeClass("Every", sizeof(Variables), kVariables);
  Variables data;
  EXPECT_EQ(record.importInstanceData(&data, "text"), 209);
  record.importInstanceData(&data, ZEMarray::of({"no number", 1, 3, "no number", 2, 4.9, 5, 6}));
  EXPECT_EQ(data.big.type, ZEM_INT64);
  EXPECT_EQ(data.count, 7);
  EXPECT_EQ(data.real, 3.0);
  EXPECT_EQ(data.ratio, 2.0F);
  EXPECT_EQ(data.flags, 4U);
  EXPECT_EQ(data.byte, 6);

  record.importInstanceData(&data, ZEMarray::of({-1}));
  EXPECT_EQ(data.big.type, ZEM_INT64);
  EXPECT_EQ(data.big.value.i64, -1);
  EXPECT_EQ(data.count, 0);
}

TEST(InstanceData, FieldsAreNotPaddedAndEndWithTheInstance) {
  const ZEMinstanceVarDescr table[] = {{"n", ZEM_INT32, ZEM_INT32},
                                       {"value", ZEM_ANY, ZEM_ANY},
                                       {"beyond", ZEM_ANY, ZEM_ANY},
                                       {nullptr, 0, 0}};
  const ZEMclass& record = nativeClass("Packed", 20, table);
  alignas(ZEMtype) char data[20] = {};
  record.importInstanceData(data, ZEMarray::of({1, 2, 3}));
  EXPECT_EQ(data[4], 2);
  EXPECT_SAME(record.exportInstanceData(data, false), ZEMarray::of({1, 2}));
}

TEST(InstanceData, TheDefaultIsOneEmptyValuePerVariable) {
  ZEMclass* record = ZEMdefineNewClass("Data", "Cells", 1, 64, false, nullptr, nullptr, nullptr);
  EXPECT_EQ(record->setStorageDescription(ZEMarray::of({"no triple"})), -1);
  constexpr uint32_t kOptionalString = ZEM_STRING | 0x100;
  const ZEMarray triples = ZEMarray::of({ZEMarray::of({"n", 1, 1}), ZEMarray::of({"s", kOptionalString, 14}),
                                         ZEMarray::of({"unknown", 25, 14})});
  ASSERT_EQ(record->setStorageDescription(triples), 3);

  void* data = record->allocateInstanceData();
  const ZEMtype variables = record->exportInstanceData(data, true);
  EXPECT_EQ(variables["n"].type, ZEM_INT32);
  EXPECT_TRUE(variables["s"].isString());
  EXPECT_TRUE(variables["unknown"].isNil());
  record->freeInstanceData(data);
}

}  // namespace
