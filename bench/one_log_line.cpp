// The smallest program that logs, for measuring what logging costs in memory.

#include "utils/logging/log.h"

int main() { ORBEL_LOG(appOut, kLogInfo, "one line"); }
