#pragma once

#include <cstdint>

/// Turns the process into an environment, once: reads the options, defines the standard classes, starts the
/// kernel workers, brings in the program's modules, creates an `ObjectCreator` and runs it dry, and creates
/// a `CreateObjects` with [rcFile, assoc of the remaining arguments]. The caller then runs ZEMmainLoop.
///
/// `rcFile` must exist or be "-"; it is not read. Gives 0, 1 after "--help" or "--version", or -1 after a
/// message on standard error.
[[nodiscard]] int32_t ZEMbootSystem(const char* rcFile, int32_t argc, const char* const* argv);

/// Writes the version and, unless it is 1, the number of kernel threads on standard error.
void printVersionBanner(int32_t kernelThreads);
