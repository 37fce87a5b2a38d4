#pragma once

#include "types/values.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMnlm.h"
#include "types/values/ZEMoid.h"

namespace orbel::test {

/// A nested value of every kind that survives encoding. test_interchange.py has its twin.
inline ZEMtype sampleValue() {
  ZEMassoc acl;
  acl["defaultUser"] = ZEMarray::of({1, ZEMset::of({"delete"})});
  ZEMarray sparse;
  sparse[5] = ZEMtype();
  sparse[4'000'000'000] = ZEMstring(std::string(300, '\0'), ZEMstringKind::Binary);
  ZEMassoc sample;
  sample["integers"] =
      ZEMarray::of({-5, int64_t{-1}, 4'000'000'000U, ~uint64_t{0}, uint16_t{65535}, uint8_t{255}});
  sample["fractions"] = ZEMset::of({1.5F, 1234567.89, ZEMfixed(new ZEMfixedStorage("1234567.89"))});
  sample["sparse"] = sparse;
  sample["oid"] = ZEMoid({1, 2, 3, 4, 5, 0xFFFFFFFF}, acl);
  sample["message"] = ZEMnlm("$1 of $2", {"x", 7}, "share", "samples");
  return sample;
}

}  // namespace orbel::test
