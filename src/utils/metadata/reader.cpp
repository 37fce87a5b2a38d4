#include "utils/metadata/reader.h"

#include <sys/mman.h>

#include <fstream>

#include "utils/base/mapped_file.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/log.h"

void MappedMetaDataFile::Unmap::operator()(void* address) const { munmap(address, length); }

std::optional<MappedMetaDataFile> mapMetaDataFile(const char* fileName, std::string_view magic) {
  void* address = nullptr;
  uint64_t length = 0;
  if (!orbel::UniqueFd(createMappedFile(&address, fileName, &length, kMapReadOnly))) {
    ORBEL_LOG(appErr, kLogError, "Could not open and map ", fileName);
    return std::nullopt;
  }
  std::unique_ptr<void, MappedMetaDataFile::Unmap> mapping(address, {length});
  auto view = orbel::MetaDataView::of({static_cast<const char*>(address), length}, fileName, magic);
  if (!view) return std::nullopt;
  return MappedMetaDataFile{std::move(mapping), std::move(*view)};
}

bool dumpMetaDataFile(const char* fileName, uint32_t* recordCount, MetaDataPrinter printer, void* context,
                      const MetaDataExpectation& expected) {
  const auto file = mapMetaDataFile(fileName, expected.magic);
  if (recordCount != nullptr) *recordCount = file ? file->view.header().totalRecords : 0;
  if (file) file->view.walk(expected.knownFields, printer, context);
  return file.has_value();
}

int readMetaDataHeader(UniversalMetaData_ReferenceFileHeader* header, const char* fileName) {
  return std::ifstream(fileName, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof *header) ? 0
                                                                                                         : -1;
}
