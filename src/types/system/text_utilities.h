#pragma once

// Splitting, number recognition, case and substitution over byte strings. A result may be the value
// that holds the argument.

#include "types/values/ZEMtype.h"

/// Makes the result the array of the text's tokens and returns their number. A token in double
/// quotes may hold separators and is never taken as a number. Null separators mean white space, and
/// kind 0 classifies each token by its bytes. An empty text gives one empty token.
int ZEMtextToValues(ZEMtype& result, const char* text, int length, const char* separators,
                    int recognizeNumbers, int kind);

/// The same for a string; the tokens take its kind.
int ZEMsplitString(ZEMtype& result, const ZEMstring& source, const char* separators, int recognizeNumbers);

/// Makes the result an int32 ("42", "0x1F"), a double ("3.25") or else the string itself. Base 0 means
/// 10. Integers up to 4294967295 keep their low 32 bits. Move the string in to have it adopted.
void ZEMstringToNumber(ZEMtype& result, ZEMstring text, int base);

/// Modes of ZEMchangeCase; any other gives upper case too.
enum ZEMcaseMode : int { ZEM_LOWER_CASE = 1, ZEM_CAPITALIZE_WORDS = 2, ZEM_UPPER_CASE = 3 };

ZEMstring ZEMchangeCase(const ZEMstring& text, int mode);

/// Negative, 0 or positive.
int ZEMcompareIgnoringCase(const ZEMstring& a, const ZEMstring& b);

/// Replaces each key in the text by its value, or by nothing when that is no string. The leftmost
/// match wins, and the longest key at one position; an empty key never matches.
ZEMstring ZEMsubstituteKeys(const ZEMstring& text, const ZEMassoc& replacements);
