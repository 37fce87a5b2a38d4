#pragma once

// The text form of values, on a stream or in a log record. Both show the same text, except that a
// log record shows the OID of a local object in its debugging form, and cuts what does not fit.
//
// `indent` counts units of two spaces. A negative one continues a line that is already started, and
// its magnitude is the level inside containers.

#include <cstdint>
#include <iosfwd>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMoid.h"
#include "types/values/ZEMset.h"
#include "types/values/ZEMtype.h"

class LogMessageRecord;
class ZEMfixedStorage;
class ZEMnlmStorage;
class ZEMsetStorage;

enum ZEMprintFlag : uint8_t {
  ZEM_PRINT_TYPE = 0x01,            ///< The type's name before each value.
  ZEM_PRINT_UNQUOTED = 0x02,        ///< Strings and messages without quotes.
  ZEM_PRINT_INDENTED = 0x04,        ///< Containers over several lines; each value ends its line.
  ZEM_PRINT_QUOTE_ELEMENTS = 0x08,  ///< ZEM_PRINT_UNQUOTED holds for the outermost value only.
  ZEM_PRINT_BINARY = 0x10,          ///< Binary strings with octal escapes, not as "[binary data]".
};

/// The flags of dumps and debugging output.
inline constexpr uint8_t ZEM_PRINT_DUMP = ZEM_PRINT_TYPE | ZEM_PRINT_INDENTED | ZEM_PRINT_QUOTE_ELEMENTS;

std::ostream& printValue(const ZEMtype& value, std::ostream& out, int32_t indent = 0, uint8_t flags = 0);
std::ostream& printString(const ZEMstringStorage& string, std::ostream& out, int32_t indent, uint8_t flags);
std::ostream& printArray(const ZEMarrayStorage& array, std::ostream& out, int32_t level, uint8_t flags);
std::ostream& printAssoc(const ZEMassocStorage& assoc, std::ostream& out, int32_t level, uint8_t flags);
std::ostream& printSet(const ZEMsetStorage& set, std::ostream& out, int32_t level, uint8_t flags);

/// The translated text with its arguments filled in, never quoted. A null `locale` is the default.
std::ostream& printNLM(const ZEMnlmStorage& message, std::ostream& out, int32_t indent, uint8_t flags,
                       const ZEMstring* locale = nullptr);
std::ostream& printExternalOID(std::ostream& out, const ZEMoidWords& words);

/// The six words and, when `verbose` is set and the object is alive, its addresses, class name,
/// reference count and access-control list.
std::ostream& printOIDStorageInternal(const ZEMoidStorage& oid, std::ostream& out, bool verbose);

LogMessageRecord& appendValueToLog(const ZEMtype& value, LogMessageRecord& record, int32_t indent = 0,
                                   uint8_t flags = 0);
LogMessageRecord& appendStringToLog(const ZEMstringStorage& string, LogMessageRecord& record, int32_t indent,
                                    uint8_t flags);
LogMessageRecord& appendArrayToLog(const ZEMarrayStorage& array, LogMessageRecord& record, int32_t level,
                                   uint8_t flags);
LogMessageRecord& appendAssocToLog(const ZEMassocStorage& assoc, LogMessageRecord& record, int32_t level,
                                   uint8_t flags);
LogMessageRecord& appendAssocEntryToLog(const ZEMassocEntry& entry, LogMessageRecord& record, int32_t level,
                                        uint8_t flags);
LogMessageRecord& appendSetToLog(const ZEMsetStorage& set, LogMessageRecord& record, int32_t level,
                                 uint8_t flags);
LogMessageRecord& appendNLMToLog(const ZEMnlmStorage& message, LogMessageRecord& record, int32_t indent,
                                 uint8_t flags, const ZEMstring* locale = nullptr);
LogMessageRecord& appendFixedToLog(const ZEMfixedStorage& fixed, LogMessageRecord& record);
LogMessageRecord& appendExternalOIDToLog(LogMessageRecord& record, const ZEMoidWords& words);
LogMessageRecord& printOIDStorageInternal(const ZEMoidStorage& oid, LogMessageRecord& record, bool verbose);

/// Shorthands for one line without quotes around the outermost value.
std::ostream& operator<<(std::ostream& out, const ZEMtype& value);
std::ostream& operator<<(std::ostream& out, const ZEMstring& string);
LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMtype& value);
LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMstring& string);
LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMoid& oid);

namespace orbel {

/// A value as diagnostics show it: with its type, and a container over several lines.
struct Shown {
  const ZEMtype& value;
};
std::ostream& operator<<(std::ostream& out, Shown shown);
LogMessageRecord& operator<<(LogMessageRecord& record, Shown shown);

}  // namespace orbel
