#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "types/values.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMprofileRecord.h"

namespace orbel::test {

inline ZEMfixed fixed(const char* digits) { return ZEMfixed(new ZEMfixedStorage(digits)); }

/// The kind and the exact content, such as "uint8 7" or "set{int32 1, string ab}". Comparing these texts
/// checks a result without trusting the operators or the printer.
inline std::string describe(const ZEMtype& value) {
  std::ostringstream out;
  out.precision(std::numeric_limits<double>::max_digits10);
  out << ZEMtypeName(value.type);
  const char* separator = "";
  const auto item = [&]() -> std::ostream& { return out << std::exchange(separator, ", "); };
  if (value.isArray() || value.isAssoc() || value.isSet()) {
    out << '{';
    if (value.isArray()) {
      for (const auto& [index, element] : value.asArray()) item() << index << ": " << describe(element);
    } else if (value.isAssoc()) {
      for (const auto& entry : value.asAssoc()) item() << entry.key.view() << ": " << describe(entry.value);
    } else {
      for (const ZEMtype& member : value.asSet()) item() << describe(member);
    }
    out << '}';
  }
  if (value.isString()) out << ' ' << value.asString().view();
  if (value.type == ZEM_FIXED) out << ' ' << value.asFixed()->fullText();
  if (value.type == ZEM_INT32) out << ' ' << value.value.i;
  if (value.type == ZEM_INT64) out << ' ' << value.value.i64;
  if (value.type == ZEM_UINT64) out << ' ' << value.value.ui64;
  if (TagSet(ZEM_UINT32, ZEM_UINT16, ZEM_UINT8).contains(value.type)) out << ' ' << value.value.ui;
  if (value.type == ZEM_FLOAT) out << ' ' << value.value.f;
  if (value.type == ZEM_DOUBLE) out << ' ' << value.value.df;
  return out.str();
}

/// How far a profile counter has risen since construction.
class CounterRise {
 public:
  explicit CounterRise(const char* name) : name_(name) {}
  uint32_t operator()() const { return read() - start_; }

 private:
  uint32_t read() const {
    ZEMtype count;
    EXPECT_EQ(ZEMprofileValue(count, name_).type, ZEM_UINT32) << name_;
    return count.value.ui;
  }

  const char* name_;
  uint32_t start_ = read();
};

}  // namespace orbel::test

/// Keeps GoogleTest from showing a value as raw bytes.
inline void PrintTo(const ZEMtype& value, std::ostream* out) { *out << orbel::test::describe(value); }

/// The same kind and the same content.
#define EXPECT_SAME(actual, expected) \
  EXPECT_EQ(orbel::test::describe(actual), orbel::test::describe(expected))
