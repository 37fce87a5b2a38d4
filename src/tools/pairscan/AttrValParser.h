#pragma once

// Attribute/value text: "name = value" assignments, sets of them in braces, and structures
// "[name={ ... }]". The grammar (attribute_grammar.y) builds one AttrValNode per assignment and
// recovers from syntax errors, so that one bad assignment costs only itself.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "tools/pairscan/AttrValNode.h"

namespace orbel {

/// A list of nodes owned by the caller of a parse.
using AttrValList = std::unique_ptr<AttrValNode>;

enum class ParseOutcome {
  kParsed,
  kGaveUp,         ///< There is no list: the text ended inside a set, or nested too deep.
  kJammed,         ///< A quoted string ended in a backslash; the run must end with status 2.
  kTooManyErrors,  ///< The run's syntax errors passed the limit; it must end with status 1.
  kTooLarge,       ///< The text holds more names and values than one parse keeps; it must end with status 1.
};

/// Parses texts one after the other. The count of syntax errors runs on across texts; each text
/// starts outside any quoted string.
class AttrValParser {
 public:
  /// Syntax errors that a run survives.
  static constexpr uint32_t kMaxRecoveries = 10;

  /// Deepest nesting of sets and structures. The nodes are written recursively.
  static constexpr uint32_t kMaxNesting = 1000;

  /// The most names and values that one text may hold. A parse keeps every one of them, with a node for
  /// each assignment, at some 90 bytes a text, so that this bounds the memory of a parse as the length
  /// of a line is bounded; a record that layoutls writes holds far fewer.
  static constexpr size_t kMaxTexts = size_t{1} << 22;

  /// Tokens are traced on standard error above debug level 1. The text must outlive the parse.
  void startAttributeText(std::string_view text, int debugLevel);

  /// Parses the started text; afterwards `takeResult` gives its nodes.
  [[nodiscard]] ParseOutcome parseAttributeValues();
  AttrValList takeResult() { return std::move(result_); }

  /// Starts, parses and hands back the nodes, with the bytes taken.
  AttrValList parseAttributeText(std::string_view text, size_t* consumed, ParseOutcome* outcome = nullptr);

  /// "pairscan: error line N: message" on standard error, with `lineNumber`.
  void reportParseError(const char* message) const;

  /// The caller's input line, for the error reports.
  uint32_t lineNumber = 0;

  // For the grammar's actions.
  enum class Recovery { kKeep, kDiscard, kAbort };
  int nextToken(std::string** text);
  void syntaxError(const char* message);
  [[nodiscard]] Recovery recover();
  [[nodiscard]] bool enterLevel() { return ++depth_ <= kMaxNesting; }
  void leaveLevel(int /*entered*/) { --depth_; }
  void setResult(AttrValNode* list) { result_.reset(list); }

 private:
  int quotedString(std::string** text);
  int word(std::string** text);
  int traced(int token, const std::string* text) const;
  /// Keeps the text of a token for the grammar's actions; false after the limit of texts.
  bool keep(std::string_view text, std::string** kept);

  // The text being scanned, and the texts of its tokens, which the actions move into nodes.
  std::string_view text_;
  size_t position_ = 0;
  bool trace_ = false;
  std::deque<std::string> texts_;
  std::string content_;

  AttrValList result_;
  uint32_t depth_ = 0;
  bool jammed_ = false;
  bool oversized_ = false;
  bool exhausted_ = false;
  uint32_t recoveries_ = 0;

  // Tokens are numbered, so that a token that fails again right after a recovery is known.
  uint64_t tokenSerial_ = 0;
  uint64_t recoveredAt_ = 0;
  int lastToken_ = 0;
};

}  // namespace orbel
