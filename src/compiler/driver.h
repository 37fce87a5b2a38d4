#pragma once

#include <string>
#include <vector>

namespace orbel {

/// One run of qal2c with these arguments, the program's name first; gives its exit status. The
/// compiler's state is process-wide, so runs may follow each other but not overlap.
int runCompiler(const std::vector<std::string>& arguments);

}  // namespace orbel
