// Applies one conversion to standard input, so that test_interchange.py can set other tools against it.

#include <clocale>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>

#include "types/encoding/ZEMbase64.h"
#include "types/encoding/ZEMcompress.h"
#include "types/encoding/ZEMencode.h"
#include "types/encoding/sample_value.h"
#include "types/system/ZEMnlmCatalog.h"

namespace {

using Result = std::optional<ZEMstring>;

Result recode(const ZEMstring& input) {
  const auto value = orbel::decodeFromString(input);
  return value ? orbel::encodeToString(*value, kPlainEncoding) : std::nullopt;
}

Result decimalPoint() { return ZEMstring(std::localeconv()->decimal_point); }

const std::map<std::string, std::function<Result(const ZEMstring&)>> kConversions = {
    {"plain", [](auto&) { return orbel::encodeToString(orbel::test::sampleValue(), kPlainEncoding); }},
    {"compressed",
     [](auto&) { return orbel::encodeToString(orbel::test::sampleValue(), kCompressedEncoding); }},
    {"recode", recode},
    {"gzip", ZEMgzipString},
    {"gunzip", ZEMgunzipString},
    {"base64", [](auto& input) { return ZEMbase64Encode(input, true); }},
    {"unbase64", ZEMbase64Decode},
    {"point", [](auto&) { return decimalPoint(); }},
    {"point-after-defaults", [](auto&) { return ZEMsetMessageDefaults(nullptr, nullptr), decimalPoint(); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ZEMregisterEncodings();
  ZEMsetMessageDefaults(nullptr, nullptr);
  // As a program that embeds the library might.
  std::setlocale(LC_ALL, "");
  const Result output =
      kConversions.at(argv[1])(ZEMstring(std::string(std::istreambuf_iterator(std::cin), {})));
  if (output) std::cout << output->view();
  return output ? 0 : 1;
}
