#pragma once

#include <cstdint>

/// Results of the object model's operations, beside 0 for success and -1 for any other failure.
/// Language code sees the numbers.
enum ZEMstatus : int32_t {
  ZEM_ALREADY_DEFINED = 200,
  ZEM_NO_SUCH_NAME_SPACE = 201,
  ZEM_NO_SUCH_CLASS = 203,
  ZEM_CIRCULAR_INHERITANCE = 204,
  ZEM_NO_SUCH_METHOD = 205,
  ZEM_NOT_AUTHORIZED = 206,
  ZEM_UNDELIVERABLE = 207,
  ZEM_OBJECT_ALREADY_LIVES = 208,
  ZEM_MALFORMED_DATA = 209,
  /// A message that the value encoding cannot write, such as one nested too deep. Nothing was sent.
  ZEM_UNENCODABLE = 210,
};
