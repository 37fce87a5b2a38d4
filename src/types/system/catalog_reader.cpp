#include "types/system/catalog_reader.h"

#include <iostream>
#include <string>

#include "types/values/printing.h"

namespace orbel {
namespace {

/// A token of this many bytes is too long.
constexpr size_t kTokenLimit = 4096;

bool isLineEnd(char byte) { return byte == '\n' || byte == '\r'; }
bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

/// Gathers bytes into tokens and tokens into entries.
class CatalogReader {
 public:
  explicit CatalogReader(ZEMassoc& table) : table_(table) {}

  /// False when the reading has to stop.
  bool read(char byte) {
    if (place_ == Place::Token) return escaped_ ? readEscaped(byte) : readInToken(byte);
    if (place_ == Place::Comment) {
      if (isLineEnd(byte)) place_ = Place::LineStart;
    } else if (place_ == Place::LineStart && (byte == '#' || byte == '$')) {
      if (byte == '$') uniforum_ = false;
      place_ = Place::Comment;
    } else if (!isBlank(byte) && !isLineEnd(byte)) {
      place_ = Place::Token;
      quoted_ = false;
      return readInToken(byte);
    }
    return true;
  }

 private:
  /// A line end does not lead from AfterToken to LineStart, so a "#" there starts a token.
  enum class Place { LineStart, Comment, Token, AfterToken };
  enum class Expected { KeyOrKeyword, Key, Msgstr, Text };

  bool readInToken(char byte) {
    if (byte == '\\') {
      escaped_ = true;
    } else if (byte == '"' && !quoted_) {
      quoted_ = true;
    } else if (isLineEnd(byte)) {
      finishToken(Place::LineStart);
    } else if (quoted_ ? byte == '"' : isBlank(byte)) {
      finishToken(Place::AfterToken);
    } else {
      return append(byte, "");
    }
    return true;
  }

  bool readEscaped(char byte) {
    if (isLineEnd(byte)) return true;
    escaped_ = false;
    return append(byte == 'n' ? '\n' : byte == 't' ? '\t' : byte == 'r' ? '\r' : byte, "escaped ");
  }

  bool append(char byte, const char* reportPrefix) {
    token_ += byte;
    if (token_.size() < kTokenLimit) return true;
    std::cerr << reportPrefix << "NLM token too long, exceeds " << kTokenLimit << '\n';
    return false;
  }

  void finishToken(Place next) {
    place_ = next;
    ZEMstring token(std::exchange(token_, {}));
    token->classify();
    if (expected_ == Expected::KeyOrKeyword && takeKeyword(token.view())) return;
    takeField(token);
  }

  bool takeKeyword(std::string_view token) {
    if (token == "msgid") {
      expected_ = Expected::Key;
    } else if (token == "domain") {
      if (place_ == Place::AfterToken) place_ = Place::Comment;
    } else {
      return false;
    }
    uniforum_ = true;
    return true;
  }

  void takeField(const ZEMstring& token) {
    switch (std::exchange(expected_, Expected::KeyOrKeyword)) {
      case Expected::KeyOrKeyword:
      case Expected::Key:
        key_ = token;
        expected_ = uniforum_ ? Expected::Msgstr : Expected::Text;
        break;
      case Expected::Msgstr:
        if (token.view() == "msgstr") {
          expected_ = Expected::Text;
        } else {
          std::cerr << "illegal Uniforum-style file, field=" << token << '\n';
        }
        break;
      case Expected::Text:
        table_[key_] = token;
        break;
    }
  }

  ZEMassoc& table_;
  Place place_ = Place::LineStart;
  std::string token_;
  bool quoted_ = false;
  bool escaped_ = false;
  Expected expected_ = Expected::KeyOrKeyword;
  bool uniforum_ = false;
  ZEMstring key_;
};

}  // namespace

bool readCatalog(std::istream& file, ZEMassoc& table) {
  CatalogReader reader(table);
  for (char byte; file.get(byte);) {
    if (!reader.read(byte)) return false;
  }
  return true;
}

}  // namespace orbel
