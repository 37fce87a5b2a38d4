// Reads a metadata file of tabload through the header that `tabload --cpp` wrote for it, and prints each
// record with the header's stream operator:
//
//   tabload --cpp --name Shop shop.csv
//   g++ -std=c++20 -I. $(pkg-config --cflags orbel) -DTABLE_HEADER='"shop.metadata.hpp"'
//       -DRECORD=Shop_MetaDataRecord read_table.cpp -o read_table
//   ./read_table shop.metadata
//
// The header's structure is laid out as C++ lays out its members, not as the file lays out a record, so
// a record is not copied over it whole. The header's field table gives each member's offset and length in
// the structure, the file's own descriptions give each field's offset and length in a record, and the
// name links the two: each field is copied from the one place to the other.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include TABLE_HEADER

namespace {

using Feed = MetaDataForFeed<RECORD>;

/// The name in a description, which fills its 16 bytes without a terminator when it is that long.
std::string_view nameOf(const UniversalMetaData_FieldDescription& field) {
  return AS_TEXT_BUFFER(field.name, sizeof field.name);
}

/// The file's description of the field of that name, or null.
const UniversalMetaData_FieldDescription* findField(
    const std::vector<UniversalMetaData_FieldDescription>& fields, std::string_view name) {
  for (const auto& field : fields) {
    if (nameOf(field) == name) return &field;
  }
  return nullptr;
}

int fail(const char* file, const char* reason) {
  std::fprintf(stderr, "read_table: %s: %s\n", file, reason);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.metadata\n", argv[0]);
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  UniversalMetaData_ReferenceFileHeader header;
  if (!in.is_open() || bytes.size() < sizeof header) return fail(argv[1], "cannot be read");
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::string_view(Feed::magicNumber) != AS_TEXT_BUFFER(header.magicNumber, sizeof header.magicNumber)) {
    return fail(argv[1], "has another magic");
  }
  if (header.recordLength == 0) return fail(argv[1], "has records of their own length");

  std::vector<UniversalMetaData_FieldDescription> fields(header.totalFields);
  const size_t records = header.headerLength + size_t{header.descriptionLength} * header.totalFields;
  if (header.descriptionLength < sizeof(UniversalMetaData_FieldDescription) ||
      bytes.size() < records + size_t{header.recordLength} * header.totalRecords) {
    return fail(argv[1], "is too short");
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    std::memcpy(&fields[i], bytes.data() + header.headerLength + i * header.descriptionLength,
                sizeof fields[i]);
    if (fields[i].offset + size_t{fields[i].fieldLen} > header.recordLength)
      return fail(argv[1], "is damaged");
  }

  for (uint32_t n = 0; n < header.totalRecords; ++n) {
    const char* record = bytes.data() + records + size_t{n} * header.recordLength;
    RECORD row{};
    for (uint32_t i = 0; i < Feed::totalFields; ++i) {
      const UniversalMetaData_FieldDescription& member = Feed::fieldDescriptionTable[i];
      const UniversalMetaData_FieldDescription* field = findField(fields, nameOf(member));
      if (!field || field->fieldType != member.fieldType) return fail(argv[1], "lacks a field of the header");
      std::memcpy(reinterpret_cast<char*>(&row) + member.offset, record + field->offset,
                  std::min(member.fieldLen, field->fieldLen));
    }
    std::cout << row << '\n';
  }
  return 0;
}
