#pragma once

#include "types/encoding/ZEMencode.h"

namespace orbel {

/// One level of an encoding or decoding, for the length of a scope. The count belongs to the thread,
/// so it carries on through the replaceable codecs and the OID decoder.
class NestingLevel {
 public:
  NestingLevel() { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

  bool tooDeep() const { return depth_ > kMaxNesting; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace orbel
