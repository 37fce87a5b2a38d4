#pragma once

#include <cstdio>
#include <sstream>

namespace orbel {

/// Writes the pieces and a line end in one go, and flushes. Unlike std::cout, the stream stays usable after
/// a signal has interrupted a write.
template <typename... Pieces>
void printLine(std::FILE* stream, const Pieces&... pieces) {
  std::ostringstream line;
  (line << ... << pieces) << '\n';
  std::fwrite(line.view().data(), 1, line.view().size(), stream);
  std::fflush(stream);
}

}  // namespace orbel
