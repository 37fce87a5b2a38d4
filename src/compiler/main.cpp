#include "compiler/driver.h"
#include "types/encoding/ZEMencode.h"
#include "types/system/ZEMnlmCatalog.h"

int main(int argc, char** argv) {
  ZEMsetMessageDefaults("qal2", nullptr);
  ZEMsetOIDDecoder(ZEMoid::decodeOID);
  return orbel::runCompiler({argv, argv + argc});
}
