#pragma once

#include <optional>
#include <string>

namespace standin {

/// Why something could not be done; nothing when it was.
using Failure = std::optional<std::string>;

}  // namespace standin
