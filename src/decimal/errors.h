#pragma once

enum DecimalErrorLevel : int { DECIMAL_WARNING = 0, DECIMAL_FATAL = 1 };

/// Writes the message on standard error. Any level but a warning then ends the process with status 100.
void dec_report_error(int level, const char* message);

namespace orbel::decimal {

/// Reports "'operation', problem".
void warn(const char* operation, const char* problem);
[[noreturn]] void fail(const char* operation, const char* problem);

/// Called when memory runs out, before the process is ended; it may throw instead, which lets a program end
/// only the work that asked for the memory. It must not return into the arithmetic otherwise. Set it once,
/// before any thread computes.
using OutOfMemoryAction = void (*)();
void setOutOfMemoryAction(OutOfMemoryAction action);

/// Runs the out-of-memory action, then reports "'operation', Out of memory" as fatal.
[[noreturn]] void outOfMemory(const char* operation);

}  // namespace orbel::decimal
