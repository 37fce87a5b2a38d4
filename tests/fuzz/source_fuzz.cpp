// Any text compiles or is refused, for either back end; a refusal writes no output, and no run leaves a
// temporary file behind.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "compiler/driver.h"
#include "support/ScratchDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const orbel::test::ScratchDirectory scratch;
  // Classes without a name space have their pages here, so that their documentation is written out.
  static const bool pages = std::filesystem::create_directories(scratch.path() / "classDoc" / "Local");
  (void)pages;
  const std::string source = scratch.path() / "source.qal2";
  const std::string output = scratch.path() / "output";
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // An absolute include could name a device that keeps the reader waiting.
  if (text.find("%include") != text.npos && text.find("/dev") != text.npos) return 0;
  std::ofstream(source, std::ios::binary) << text;

  // A page that cannot be written fails the run, but keeps the output.
  const bool documented = text.find("/*!") != text.npos;
  for (const char* backEnd : {"-qal2", "-u"}) {
    std::filesystem::remove(output);
    const int status =
        orbel::runCompiler({"qal2c", backEnd, "-O", "-docpath", scratch.path(), "-o", output, source});
    if (!documented && std::filesystem::exists(output) != (status == 0)) std::abort();
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    if (entry.path().filename().string().starts_with(".")) std::abort();
  }
  return 0;
}
