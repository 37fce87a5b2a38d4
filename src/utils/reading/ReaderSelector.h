#pragma once

#include <cstddef>
#include <cstdint>

class Read_And_Process_File;

/// Places at most `count` bytes. Returns their number, 0 at the end of the input, or less on an error.
using ReaderFunction = int32_t (*)(Read_And_Process_File* reader, char* destination, size_t count);

/// Chooses how to read a file by its first bytes. A table of these ends with a null `reader`.
struct ReaderSelector {
  static constexpr size_t kPrefixSize = 16;

  ReaderFunction reader;
  void* userData[3];  ///< For the table's owner.
  uint32_t mode;
  uint16_t byteMask;  ///< Bit i asks that byte i of the file equal byte i of `prefix`.
  char prefix[kPrefixSize];
};

/// The bits of the entry's `byteMask` at which the 16 bytes agree with its prefix.
uint16_t matchPrefix(const ReaderSelector& entry, const char* bytes);

/// The first entry that matches the file. Null also when the file does not yield 16 bytes.
const ReaderSelector* findReaderSelector(const char* name, const ReaderSelector* table);
