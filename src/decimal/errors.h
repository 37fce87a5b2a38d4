#pragma once

enum DecimalErrorLevel : int { DECIMAL_WARNING = 0, DECIMAL_FATAL = 1 };

/// Writes the message on standard error. Any level but a warning then ends the process with status 100.
void dec_report_error(int level, const char* message);

namespace orbel::decimal {

/// Reports "'operation', problem".
void warn(const char* operation, const char* problem);
[[noreturn]] void fail(const char* operation, const char* problem);

[[noreturn]] inline void outOfMemory(const char* operation) { fail(operation, "Out of memory"); }

}  // namespace orbel::decimal
