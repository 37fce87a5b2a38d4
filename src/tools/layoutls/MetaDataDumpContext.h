#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/base/BufferedOutput.h"
#include "utils/metadata/fields.h"
#include "utils/metadata/member_names.h"

namespace orbel {

/// One way to show records. A field appears as prefix, type, name, value separator, value and field
/// separator, less what the flags leave out.
struct DumpForm {
  enum Flag : uint32_t {
    kTypeNames = 0x1,
    kNamesInHeading = 0x2,  ///< And not beside the values; the last field has no separator after it.
    kEscapes =
        0x4,  ///< A double quote or a backslash in a text gets a backslash before it; a line end is \n or \r.
    kLayoutOnly = 0x8,  ///< The first record only, and no values.
    kSummary = 0x10,
    kCppArrays = 0x20,
    kMemberNames = 0x40,   ///< Names as members of a C++ structure.
    kBracketNames = 0x80,  ///< Names that a reader of the bracketed form takes for names.
  };

  uint32_t flags = 0;
  std::string_view beforeName = {};  ///< With `afterName`, surrounds the structure's name to open a record.
  std::string_view afterName = {};
  std::string_view fieldPrefix = {};
  std::string_view valueSeparator = {};
  std::string_view fieldSeparator = "\n";
  std::string_view recordCloser = "\n";
};

inline constexpr DumpForm kTypedLinesForm{.flags = DumpForm::kTypeNames, .valueSeparator = " = "};
inline constexpr DumpForm kStructForm{.flags = DumpForm::kEscapes | DumpForm::kBracketNames,
                                      .beforeName = "[",
                                      .afterName = "={ ",
                                      .valueSeparator = "=",
                                      .fieldSeparator = " ",
                                      .recordCloser = "}]\n"};
inline constexpr DumpForm kCsvForm{.flags = DumpForm::kNamesInHeading | DumpForm::kEscapes,
                                   .fieldSeparator = ","};
inline constexpr DumpForm kInfoForm{.flags =
                                        DumpForm::kTypeNames | DumpForm::kLayoutOnly | DumpForm::kSummary};
inline constexpr DumpForm kCppForm{
    .flags = DumpForm::kTypeNames | DumpForm::kLayoutOnly | DumpForm::kCppArrays | DumpForm::kMemberNames,
    .beforeName = "struct ",
    .afterName = " { ",
    .fieldPrefix = "    ",
    .fieldSeparator = ";\n",
    .recordCloser = "};\n"};

}  // namespace orbel

/// The state of listing one file.
class MetaDataDumpContext {
 public:
  MetaDataDumpContext(const orbel::DumpForm& form, std::string_view structName,
                      orbel::BufferedOutput& output);

  bool wantsMore() const { return output_.ok() && !(has(Form::kLayoutOnly) && recordsDone_ > 0); }

  /// Without a record, the value is shown as unknown.
  void addField(const orbel::FieldDescription& field, const void* record);
  void endRecord();

 private:
  using Form = orbel::DumpForm;

  bool has(Form::Flag flag) const { return form_.flags & flag; }
  void appendDeclaration(const orbel::FieldDescription& field);
  void appendValue(const orbel::FieldValue& value);
  void appendQuoted(std::string& out, std::string_view text) const;

  const Form& form_;
  orbel::BufferedOutput& output_;
  std::string opener_;
  std::string line_;
  std::string heading_;
  orbel::MemberNames members_;  ///< Of the record being listed.
  uint32_t recordsDone_ = 0;
  uint32_t fieldsInRecord_ = 0;
  uint32_t endOfFields_ = 0;
};

/// The MetaDataPrinter of layoutls, whose context is a MetaDataDumpContext. Returns 1 if it added a field.
int printMetaDataField(const UniversalMetaData_FieldDescription* field,
                       const UniversalMetaData_FieldDescription* known, const void* record,
                       uint32_t recordNumber, void* context);
