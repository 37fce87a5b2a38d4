#pragma once

#include <string>

class ZEMthread;

namespace standin {

/// Carries out the lines of an rc file ("-" for standard input) on behalf of the thread's user. Stops at
/// the first that fails, with "FILE:LINE: reason" on standard error.
[[nodiscard]] bool runRcFile(const std::string& path, ZEMthread* thread);

}  // namespace standin
