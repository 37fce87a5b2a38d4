// Whatever the decoder accepts must print, encode, and decode again.

#include <cstdlib>
#include <iostream>

#include "types/encoding/ZEMcompress.h"
#include "types/encoding/ZEMencode.h"
#include "types/operators/bad_type.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZEMregisterEncodings();
  runtimeInitialized = 1;
  io_logMask.set(0);
  const ZEMstring bytes(std::string_view(reinterpret_cast<const char*>(data), size));

  std::cerr.setstate(std::ios::badbit);
  ZEMgunzipString(bytes);
  const auto value = orbel::decodeFromString(bytes);
  std::cerr.clear();
  if (value == nullptr) return 0;

  const auto encoded = orbel::encodeToString(*value, kPlainEncoding);
  if (!encoded || orbel::decodeFromString(*encoded) == nullptr) std::abort();

  // A log record bounds the text, which nested messages can make as long as they like.
  LogMessageRecord record(*stderrLogManager, kLogError, ORBEL_LOG_SITE);
  appendValueToLog(*value, record, 0, ZEM_PRINT_DUMP | ZEM_PRINT_BINARY);
  return 0;
}
