// Checks arbitrary bytes as a metadata file and, if they pass, lists them in every form of layoutls and
// converts every field into every type.

#include <fcntl.h>

#include <cstdint>
#include <vector>

#include "tools/layoutls/MetaDataDumpContext.h"
#include "utils/metadata/MetaDataView.h"

namespace {

using Description = UniversalMetaData_FieldDescription;

/// One field of each type, each with room for a long text.
constexpr Description kDestinations[] = {
    {1, SMV_TYPE_UNSIGNED, 0, 1, {}, "u8"},
    {1, SMV_TYPE_INT32, 1, 4, {}, "i32"},
    {1, SMV_TYPE_UINT32, 5, 4, {}, "u32"},
    {1, SMV_TYPE_INT64, 9, 8, {}, "i64"},
    {1, SMV_TYPE_UINT64, 17, 8, {}, "u64"},
    {1, SMV_TYPE_FLOAT, 25, 4, {}, "f"},
    {1, SMV_TYPE_FIXED, 29, 16, {}, "fx"},
    {1, SMV_TYPE_DOUBLE, 45, 8, {}, "d"},
    {1, SMV_TYPE_CHAR, 53, 1, {}, "c"},
    {1, SMV_TYPE_STRING, 54, 40, {}, "s"},
    {1, SMV_TYPE_CBOE_DECIMAL, 94, 5, {}, "cboe"},
};
constexpr size_t kDestinationLength = 99;

int convertToEveryType(const Description* field, const Description*, const void* record, uint32_t, void*) {
  char converted[kDestinationLength];
  for (const Description& destination : kDestinations) {
    convertMetaDataField(field, &destination, record, converted);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  static constexpr Description kKnown[] = {{0x81, SMV_TYPE_INT32, 0, 4, {}, "id"}};

  // A copy of exactly the given size, so that a read beyond it is seen.
  const std::vector<char> bytes(data, data + size);
  const auto view = orbel::MetaDataView::of({bytes.data(), bytes.size()}, "input", {});
  if (!view) return 0;
  for (const orbel::DumpForm* form : {&orbel::kTypedLinesForm, &orbel::kStructForm, &orbel::kCsvForm,
                                      &orbel::kInfoForm, &orbel::kCppForm}) {
    orbel::BufferedOutput output(sink);
    MetaDataDumpContext context(*form, "Input", output);
    view->walk(kKnown, printMetaDataField, &context);
    static_cast<void>(output.flush());
  }
  view->walk({}, convertToEveryType, nullptr);
  return 0;
}
