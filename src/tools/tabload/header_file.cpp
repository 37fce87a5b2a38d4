#include "tools/tabload/header_file.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>
#include <vector>

#include "utils/base/round_up.h"
#include "utils/logging/log.h"
#include "utils/metadata/member_names.h"

namespace {

constexpr int kMemberTypeWidth = 32;

struct TypeSpelling {
  uint8_t code;
  const char* memberType;  ///< Null where a structure has no member for the type.
  const char* typeName;
};

constexpr TypeSpelling kSpellings[] = {
    {SMV_TYPE_UNSIGNED, "unsigned char", "SMV_TYPE_UNSIGNED"},
    {SMV_TYPE_INT32, "int32_t", "SMV_TYPE_INT32"},
    {SMV_TYPE_UINT32, "uint32_t", "SMV_TYPE_UINT32"},
    {SMV_TYPE_INT64, "int64_t", "SMV_TYPE_INT64"},
    {SMV_TYPE_UINT64, "uint64_t", "SMV_TYPE_UINT64"},
    {SMV_TYPE_FLOAT, nullptr, "SMV_TYPE_FLOAT"},
    {SMV_TYPE_FIXED, "VariableFixedPointValue", "SMV_TYPE_FIXED"},
    {SMV_TYPE_DOUBLE, nullptr, "SMV_TYPE_DOUBLE"},
    {SMV_TYPE_STRING, "char", "SMV_TYPE_STRING"},
    {SMV_TYPE_CBOE_DECIMAL, nullptr, "SMV_TYPE_FIXED | 128"},
};

const char* spell(uint8_t code, const char* TypeSpelling::*how) {
  for (const TypeSpelling& spelling : kSpellings) {
    if (spelling.code == code && spelling.*how != nullptr) return spelling.*how;
  }
  ORBEL_LOG(appErr, kLogError, "Unknown field type: ", code);
  return "unknown";
}

std::string stringLiteral(std::string_view text) {
  std::ostringstream literal;
  literal << '"' << std::oct << std::setfill('0');
  for (const unsigned char byte : text) {
    if (std::iscntrl(byte)) {
      literal << '\\' << std::setw(3) << unsigned{byte};
    } else {
      literal << (byte == '"' || byte == '\\' ? "\\" : "") << byte;
    }
  }
  literal << '"';
  return literal.str();
}

class HeaderText {
 public:
  explicit HeaderText(const Tabload& converter)
      : options_(converter.options()),
        name_(orbel::memberNameOf(options_.structName)),
        record_(name_ + "_MetaDataRecord") {
    orbel::MemberNames names;
    for (const orbel::Column& column : converter.columns()) {
      if (column.isWritten())
        members_.push_back({column, column.profile.fieldType(), names.take(column.name)});
    }
    writeOpening();
    writeStructure();
    writeStreamOperator();
    writeDescriptions();
    writeLinks();
    out_ << "\n#endif\n/* vim: set expandtab shiftwidth=4 tabstop=4: */\n";
  }

  std::string text() const { return out_.str(); }

 private:
  struct Member {
    const orbel::Column& column;
    uint8_t type;
    std::string name;  ///< In the code; the field keeps the column's name.
  };

  void writeOpening() {
    const std::string guard = "_META_" + name_ + "_HPP_";
    out_ << "/* WARNING: machine generated source created by tabload */\n"
         << "#ifndef " << guard << "\n"
         << "#define " << guard << " \"$Id$\"\n\n"
         << "#include <utils/metadata/UniversalMetaData.hpp>\n\n";
  }

  void writeStructure() {
    if (options_.dense) out_ << "#pragma pack(push,1)\n";
    out_ << "struct " << record_ << " {\n";
    for (const auto& [column, type, member] : members_) {
      out_ << "    " << std::left << std::setw(kMemberTypeWidth) << spell(type, &TypeSpelling::memberType)
           << ' ' << member;
      if (type == SMV_TYPE_STRING) {
        const size_t unit = options_.dense ? 1 : orbel::kRecordAlignment;
        out_ << '[' << orbel::roundUp(column.profile.maxWidth(), unit) << ']';
      }
      out_ << ";\n";
    }
    out_ << "}; /* end " << record_ << " */\n" << (options_.dense ? "#pragma pack(pop)\n\n" : "\n");
  }

  void writeStreamOperator() {
    out_ << "template <typename STREAMTYPE> STREAMTYPE & operator<<(STREAMTYPE &os, const " << record_
         << " &arg)\n{\n"
         << "    os << \"[" << record_ << "={\";\n";
    for (const auto& [column, type, name] : members_) {
      const std::string member = "arg." + name;
      out_ << "    os << \" " << orbel::bracketNameOf(column.name);
      if (type == SMV_TYPE_STRING) {
        out_ << R"(=\"" << AS_TEXT_BUFFER()" << member << ", sizeof(" << member << R"()) << "\"";)" << '\n';
      } else {
        out_ << "=\" << " << member << ";\n";
      }
    }
    out_ << "    os << \" }]\";\n    return (os);\n}\n\n";
  }

  void writeDescriptions() {
    // Inline, as every definition below, so that the header may be included by several files of one
    // program.
    out_ << "inline const struct UniversalMetaData_FieldDescription " << name_ << "_fields[] = {\n";
    for (const auto& [column, type, member] : members_) {
      // A member of another name says the field's own.
      const bool named = member != column.name;
      out_ << (named ? "    DESCRIBE_NAMED_" : "    DESCRIBE_");
      if (column.fieldGroup > kPlainFieldGroup) {
        out_ << "OPTIONAL_FIELD_OF_CLASS(" << unsigned{column.fieldGroup} << ", ";
      } else {
        out_ << "FIELD_OF_CLASS(";
      }
      out_ << member << ", ";
      if (named) out_ << stringLiteral(column.name) << ", ";
      out_ << spell(type, &TypeSpelling::typeName) << ", " << record_ << "),\n";
    }
    out_ << "    {0, 0, 0, 0, {}, {}} // end of table marker\n};\n\n";
  }

  void writeLinks() {
    const std::string feed = "MetaDataForFeed<" + record_ + ">::";
    out_ << "// link field descriptions to transformation filters\n"
         << "template<> inline const UniversalMetaData_FieldDescription *" << feed
         << "fieldDescriptionTable = " << name_ << "_fields;\n"
         << "template<> inline const uint32_t " << feed << "totalFields = " << members_.size() << ";\n"
         << "template<> inline const char " << feed
         << "magicNumber[sizeof(((UniversalMetaData_ReferenceFileHeader *)(nullptr))->magicNumber) + 1] = {"
         << stringLiteral(options_.magicNumber) << "};\n";
  }

  const TabloadOptions& options_;
  std::string name_;  ///< The structure's name, written as code.
  std::string record_;
  std::vector<Member> members_;
  std::ostringstream out_;
};

}  // namespace

std::optional<orbel::MetaDataOutput> writeHeaderFile(const Tabload& converter, const std::string& fileName) {
  auto output = orbel::MetaDataOutput::create(fileName);
  if (output) output->stream() << HeaderText(converter).text();
  return output;
}
