#include "decimal/DecimalRecord.h"

#include <cstdlib>
#include <cstring>

#include "decimal/errors.h"

namespace {

/// Added to every growth, so that a number that grows in small steps seldom moves.
constexpr int kSlackBytes = 28;

/// The digits of a larger area could not be counted in `datalength`.
constexpr int64_t kMaxBytes = INT32_MAX / 2;

}  // namespace

DecimalRecord::~DecimalRecord() {
  if (data != firstArea_) std::free(data);
  // Volatile, or the compiler would drop a store into a dying object.
  *static_cast<volatile uint64_t*>(&id) = kReleasedId;
}

void DecimalRecord::grow(int64_t bytes, const char* operation) {
  if (bytes + kSlackBytes > kMaxBytes) orbel::decimal::outOfMemory(operation);
  const bool inside = data == firstArea_;
  void* area = std::realloc(inside ? nullptr : data, bytes + kSlackBytes);
  if (area == nullptr) orbel::decimal::outOfMemory(operation);
  if (inside) std::memcpy(area, firstArea_, kFirstAreaBytes);
  data = static_cast<uint8_t*>(area);
  allocated = static_cast<int32_t>(bytes + kSlackBytes);
}
