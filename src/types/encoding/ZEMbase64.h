#pragma once

// Base64, hexadecimal and URL escapes. None of them fails: the readers skip or guess at what they
// do not understand.

#include <cstdint>

#include "types/values/ZEMstring.h"

/// RFC 4648; with `lineBreaks`, in lines of 72 characters that each end in CR LF.
ZEMstring ZEMbase64Encode(const ZEMstring& bytes, bool lineBreaks);

/// Skips characters outside the alphabet and drops an incomplete last group.
ZEMstring ZEMbase64Decode(const ZEMstring& text);

/// Two lower-case digits for each byte.
ZEMstring ZEMbytesToHex(const void* bytes, uint64_t count);
ZEMstring ZEMhexString(const ZEMstring& bytes);

/// Returns the number of bytes written. What is no digit reads as 0; an odd last one is ignored.
uint64_t ZEMhexToBytes(const char* text, uint64_t length, void* output, uint64_t capacity);
ZEMstring ZEMhexDecodeString(const ZEMstring& text);

/// Both keep the string's kind, and share it when there is nothing to change.
ZEMstring ZEMurlEscape(const ZEMstring& string);
ZEMstring ZEMurlUnescape(const ZEMstring& string);
