#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "utils/metadata/MetaDataView.h"

/// What a program knows of the files that it reads. By default it takes any magic and knows no field.
struct MetaDataExpectation {
  std::string_view magic;
  std::span<const UniversalMetaData_FieldDescription> knownFields;
};

/// A checked metadata file, mapped read-only for as long as this lives.
struct MappedMetaDataFile {
  struct Unmap {
    void operator()(void* address) const;
    uint64_t length;
  };

  std::unique_ptr<void, Unmap> mapping;
  orbel::MetaDataView view;
};

/// None after a message, for a file that cannot be mapped, has another magic or is damaged.
std::optional<MappedMetaDataFile> mapMetaDataFile(const char* fileName, std::string_view magic = {});

/// Gives all fields of all records to the printer, and stores the number of records unless
/// `recordCount` is null. A refused file gives a message, no call of the printer, a count of 0 and false.
[[nodiscard]] bool dumpMetaDataFile(const char* fileName, uint32_t* recordCount, MetaDataPrinter printer,
                                    void* context, const MetaDataExpectation& expected = {});

/// Reads a file's header without checking it. Returns 0, or -1 if there is no whole one.
[[nodiscard]] int readMetaDataHeader(UniversalMetaData_ReferenceFileHeader* header, const char* fileName);
