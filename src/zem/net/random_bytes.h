#pragma once

#include <cstdint>

class ZEMstring;

/// A binary string of `bits` / 8 random bytes, or of 128 bytes when `bits` is outside 1 to 1024.
/// They come from the kernel; only when it gives none does the pseudo-random generator stand in.
ZEMstring ZEMrandomBytes(int32_t bits);
