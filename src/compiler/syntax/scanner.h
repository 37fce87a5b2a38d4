#pragma once

// Turns the source and the files that it includes into tokens, and knows the place it has reached.

#include <cstdint>
#include <string>
#include <string_view>

#include "types/values/ZEMtype.h"

/// Continues the input with a file, under the last component of the display name. One that cannot be
/// read is reported and counts as empty.
void openSourceFile(const std::string& path, std::string_view displayName);

/// The next token, with its value in yylval; 0 at the end of the main file.
int yylex();

/// Gives the line. Outside any file, that is line 0 of "qal2c".
uint32_t currentParseLocation(std::string_view& fileName);

namespace orbel {

/// Keeps a token's value, so that the parser can hold it by its address.
const ZEMtype* keepLiteral(ZEMtype value);

/// Whether the path names a file that the compilation has read, the source or an include: the same
/// device and inode, under whatever name.
bool hasRead(const std::string& path);

/// Drops the input, the values of all tokens and the names of the files.
void resetScanner();

}  // namespace orbel
