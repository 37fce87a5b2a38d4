#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "types/values/ZEMassoc.h"

namespace orbel {

/// What the command line leaves for the boot to act on.
struct BootOptions {
  int32_t kernelThreads = 1;
  int32_t minimumWork = 0;  ///< 0 for the default of createKernelWorkers
  bool sharedSegment = false;
  bool log = false;
  std::string failure;  ///< what was wrong with an option's value, or empty
  ZEMassoc
      arguments;  ///< the words after the options, as "ARGV0" and on, and their number as the text "ARGC"
};

/// NUMBER_OF_PROCESSORS, else PARALLEL, else the processors that are online; at least 1. More than the
/// runtime supports is reported on standard error and cut.
int32_t countProcessors(const char* programName);

/// Reads the words after the program name, up to the first that is no option; unknown options are skipped.
/// Options that set a process-wide flag, the label or a debug category take effect here. A `--cpus` or
/// `--multi` value that is not a whole number is a failure, which the caller reports.
BootOptions readBootOptions(std::span<const char* const> words, int32_t processors);

}  // namespace orbel
