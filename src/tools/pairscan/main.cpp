// pairscan turns lines of attribute/value text into CSV, flat pairs or an indented tree.

#include "tools/pairscan/AttrValOptions.h"
#include "utils/base/staged_file.h"
#include "utils/logging/LogManager.h"

int main(int argc, char** argv) {
  orbel::failWritesPastSizeLimit();
  LogManager::processCommandLine(logSubsystemSettings, argc, argv, &argc, argv);
  return orbel::runPairscan(argc, argv);
}
