#include "compiler/syntax/scanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iostream>
#include <optional>
#include <unordered_set>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/settings.h"
#include "compiler/symbols/Scope.h"
#include "compiler/syntax/lexemes.h"
#include "compiler/syntax/tokens.h"
#include "types/system/search_path.h"
#include "utils/base/unique_fd.h"

using namespace orbel;

namespace {

constexpr size_t kMaxIncludeDepth = 30;

/// Ends the reading of a device that never does.
constexpr size_t kMaxSourceSize = size_t{256} << 20;

/// What a scanning step gives when it consumed text that is no token.
constexpr int kNoToken = -1;

constexpr size_t kNotFound = std::string_view::npos;

struct SourceFile {
  std::string text;
  std::string_view displayName;
  size_t offset = 0;
  uint32_t line = 1;

  std::string_view rest() const { return std::string_view(text).substr(offset); }
  bool atLineStart() const { return offset == 0 || text[offset - 1] == '\n'; }

  /// Consumes up to that many bytes and counts their lines.
  void advance(size_t length) {
    const std::string_view passed = rest().substr(0, length);
    line += std::count(passed.begin(), passed.end(), '\n');
    offset += passed.size();
  }
  void skipToLineEnd() { advance(rest().find('\n')); }
};

std::vector<SourceFile> files;
std::vector<std::pair<dev_t, ino_t>> filesRead;  ///< By device and inode.
std::unordered_set<std::string> texts;
std::deque<ZEMtype> literals;
int previousToken = YYEOF;

const std::string& keepText(std::string_view text) { return *texts.emplace(text).first; }

std::string_view displayNameOf(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return keepText(separator == kNotFound || separator == 0 ? path : path.substr(separator + 1));
}

std::optional<std::string> readFile(const std::string& path) {
  if (path.find('\0') != kNotFound) return {};
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat identity {};
  if (file && fstat(file.get(), &identity) == 0) filesRead.emplace_back(identity.st_dev, identity.st_ino);
  std::string text;
  char block[16384];
  while (file && text.size() <= kMaxSourceSize) {
    const ssize_t length = read(file.get(), block, sizeof block);
    if (length == 0) return text;
    if (length > 0) text.append(block, length);
    if (length < 0 && errno != EINTR) break;
  }
  return {};
}

/// Names the folders that were searched, in their order, since a missing `-I` or ORBEL_ROOT is the usual
/// cause.
void reportMissingInclude(const IncludeDirective& directive) {
  std::cerr << "cannot locate file \"" << directive.fileName << '"';
  if (directive.searched) {
    const char* separator = " in the folders ";
    for (ARRAY_SUBSCRIPT_t i = 0; i < includeDirectories.size(); ++i, separator = ", ") {
      const ZEMtype& folder = includeDirectories[i];
      if (folder.isString()) std::cerr << separator << '"' << folder.asString().view() << '"';
    }
  }
  std::cerr << '\n';
}

void include(const IncludeDirective& directive) {
  if (files.size() > kMaxIncludeDepth) {
    reportParseError("includes nested too deeply");
    files.clear();  // A file that includes itself twice would otherwise never be finished.
    return;
  }
  std::optional<ZEMstring> path = ZEMstring(directive.fileName);
  if (directive.searched) path = ZEMfindFileInDirectories(*path, includeDirectories);
  if (!path) reportMissingInclude(directive);

  const size_t level = files.size() - 1;
  files[level].skipToLineEnd();
  if (path) openSourceFile(std::string(path->view()), path->view());
  files[level].advance(1);
}

void applyLineMarker(SourceFile& file, const LineMarker& marker) {
  // A preprocessor starts with markers of line 0, whose names must not replace the main file's.
  if (files.size() > 1 || file.line != 0) file.displayName = displayNameOf(marker.fileName);
  file.line = marker.line - 1;
}

/// Acts on a line that is no part of the program, if the file is at one.
bool scanDirective(SourceFile& file) {
  const std::string_view rest = file.rest();
  if (!file.atLineStart() || (rest.front() != '#' && rest.front() != '%')) return false;
  const size_t length = rest.find('\n');
  if (length == kNotFound) return false;

  const std::string_view line = rest.substr(0, length);
  if (const auto directive = matchInclude(line)) {
    include(*directive);
    return true;
  }
  const auto marker = matchLineMarker(line);
  if (marker) applyLineMarker(file, *marker);
  if (!marker && !line.starts_with("#!/")) return false;
  file.skipToLineEnd();
  return true;
}

/// Consumes a comment or documentation block and gives the text between its marks.
std::string_view scanEnclosed(SourceFile& file, std::string_view opening, std::string_view closing,
                              const char* error) {
  const std::string_view inside = file.rest().substr(opening.size());
  const size_t length = inside.find(closing);
  if (length == kNotFound) reportParseError(error);
  file.advance(length == kNotFound ? kNotFound : opening.size() + length + closing.size());
  return inside.substr(0, length);
}

/// The first line counts only when it is the only one. Lines end in CR LF.
std::string documentationText(std::string_view block) {
  if (const size_t firstLineEnd = block.find('\n'); firstLineEnd != kNotFound)
    block.remove_prefix(firstLineEnd + 1);
  std::string text;
  for (const char c : block) {
    if (c == '\n' && !text.ends_with('\r')) text += '\r';
    text += c;
  }
  return text;
}

int scanDocumentation(SourceFile& file) {
  const std::string_view block = scanEnclosed(file, "/*!", "!*/", "unterminated documentation block");
  if (skipDocumentation) return kNoToken;

  // Behind the head of an `if` or a loop, the parser would take the block for the body.
  if (previousToken == RIGHT_PAREN || previousToken == ELSE || previousToken == DO) {
    currentScope->documentation = documentationText(block);
    return kNoToken;
  }
  yylval.text = &keepText(documentationText(block));
  return DOCUMENTATION_BLOCK;
}

int scanString(SourceFile& file) {
  const std::string_view inside = file.rest().substr(1);
  size_t end = 0;
  while (end < inside.size() && inside[end] != '"' && inside[end] != '\n') end += inside[end] == '\\' ? 2 : 1;

  if (end >= inside.size()) {
    reportParseError("unterminated string");
  } else if (inside[end] == '\n') {
    reportParseError("newline in middle of string");
  }
  yylval.text = &keepText(unescapeString(inside.substr(0, end)));
  file.advance(end + 2);
  return STRING_CONSTANT;
}

int scanLexeme(SourceFile& file) {
  std::optional<Lexeme> lexeme = matchLexeme(file.rest());
  if (!lexeme) {
    file.advance(1);
    return kNoToken;
  }
  const int token = lexeme->token;
  if (token == VAR_NAME) yylval.text = &keepText(file.rest().substr(0, lexeme->length));
  if (token == INTEGER_CONSTANT || token == REAL_CONSTANT || token == FIXED_CONSTANT) {
    if (lexeme->value.isNil()) reportParseError("number out of range");
    yylval.value = keepLiteral(lexeme->value.isNil() ? ZEMtype(0) : lexeme->value);
  }
  file.advance(lexeme->length);
  return token;
}

int scan(SourceFile& file) {
  const std::string_view rest = file.rest();
  if (rest.starts_with('"')) return scanString(file);
  if (rest.starts_with("/*!")) return scanDocumentation(file);

  if (rest.empty()) {
    files.pop_back();
  } else if (const size_t blanks = rest.find_first_not_of(" \t\r\n"); blanks != 0) {
    file.advance(blanks);
  } else if (rest.starts_with("//")) {
    file.skipToLineEnd();
  } else if (rest.starts_with("/*")) {
    scanEnclosed(file, "/*", "*/", "unterminated comment");
  } else if (!scanDirective(file)) {
    return scanLexeme(file);
  }
  return kNoToken;
}

}  // namespace

void openSourceFile(const std::string& path, std::string_view displayName) {
  std::optional<std::string> text = readFile(path);
  if (!text) reportFileNotFound(path);
  files.push_back({std::move(text).value_or(""), displayNameOf(displayName)});
}

int yylex() {
  while (!files.empty() && !sourceAbandoned()) {
    if (const int token = scan(files.back()); token != kNoToken) return previousToken = token;
  }
  return YYEOF;
}

uint32_t currentParseLocation(std::string_view& fileName) {
  fileName = files.empty() || files.back().displayName.empty() ? "qal2c" : files.back().displayName;
  return files.empty() ? 0 : files.back().line;
}

const ZEMtype* orbel::keepLiteral(ZEMtype value) { return &literals.emplace_back(std::move(value)); }

bool orbel::hasRead(const std::string& path) {
  struct stat identity {};
  if (path.find('\0') != kNotFound || stat(path.c_str(), &identity) != 0) return false;
  return std::find(filesRead.begin(), filesRead.end(), std::pair(identity.st_dev, identity.st_ino)) !=
         filesRead.end();
}

void orbel::resetScanner() {
  files.clear();
  filesRead.clear();
  texts.clear();
  literals.clear();
  previousToken = YYEOF;
}
