#include "compiler/diagnostics.h"

#include <iostream>
#include <sstream>

#include "compiler/settings.h"
#include "types/values/ZEMnlm.h"
#include "types/values/printing.h"

namespace {

struct Severity {
  int& count;
  const char* color;
};

const Severity kFatal{fatalErrorCount, "\033[31;49m"};
const Severity kWarning{warningCount, "\033[36;49m"};
const Severity kNote{informationalCount, "\033[37;49m"};
constexpr const char* kResetColor = "\033[0m";

bool colored = false;
bool abandoned = false;

/// Writes the line in one piece, so that parallel compilations do not mix theirs.
void printMessage(const char* key, const char* text, std::initializer_list<ZEMtype> arguments) {
  std::ostringstream line;
  printNLM(*ZEMnlm(text, arguments, key), line, 0, 0) << '\n';
  std::cerr << line.str();
}

/// The text's first two arguments are the place, and its last two switch the colour on and off.
template <class... Details>
void report(const Severity& severity, const ParseLocation& place, const char* key, const char* text,
            const Details&... details) {
  if (abandoned) return;
  ++severity.count;
  printMessage(key, text,
               {place.fileName, place.lineNumber, details..., colored ? severity.color : "",
                colored ? kResetColor : ""});
}

}  // namespace

void enableColor() { colored = true; }

void resetDiagnostics() {
  fatalErrorCount = warningCount = informationalCount = 0;
  colored = abandoned = false;
}

void reportParseError(std::string_view text, const ParseLocation& place) {
  report(kFatal, place, "parseError", "$1:$2:\t$4$3$5", text);
}

void reportLimitPassed(std::string_view text, const ParseLocation& place) {
  reportParseError(text, place);
  abandoned = true;
}

bool sourceAbandoned() { return abandoned; }

void reportRedefinedSym(const SymbolNameAndLocation& later, const ParseLocation& earlier) {
  report(kWarning, later, "redefinedSym",
         "$1:$2:\t$6variable \"$3\" redefined; original definition at $4:$5.$7", later.name, earlier.fileName,
         earlier.lineNumber);
}

void reportRedefinedScope(const SymbolNameAndLocation& later, const ParseLocation& earlier) {
  report(kFatal, later, "redefinedScope", "$1:$2:\t$6scope \"$3\" redefined; original definition at $4:$5.$7",
         later.name, earlier.fileName, earlier.lineNumber);
}

void reportSymbolNotFound(const SymbolNameAndLocation& reference, std::string_view kind) {
  report(kFatal, reference, "symbolNotFound", "$1:$2:\t$5$3 \"$4\" IS not declared.$6", kind, reference.name);
}

void reportFileNotFound(std::string_view path) {
  report(kFatal, {}, "fileNotFound", "$1:$2:\t$4input file \"$3\" could not be opened.$5", path);
}

void reportFileNotCreated(std::string_view path) {
  report(kFatal, {}, "fileNotCreated", "$1:$2:\t$4output file \"$3\" could not be created.$5", path);
}

void reportArgCount(const ParseLocation& call, const SymbolNameAndLocation& function, size_t expected,
                    size_t passed) {
  const bool tooFew = passed < expected;
  report(kFatal, call, tooFew ? "tooFewArgs" : "tooManyArgs",
         tooFew ? "$1:$2:\t$6too few arguments passed to \"$3\" ($4 vs. $5).$7"
                : "$1:$2:\t$6too many arguments passed to \"$3\" ($4 vs. $5).$7",
         function.name, static_cast<int32_t>(expected), static_cast<int32_t>(passed));
}

void reportParamTypeMismatch(const SymbolNameAndLocation& function, const SymbolNameAndLocation& parameter,
                             const ParseLocation& argument, uint32_t declaredType, uint32_t expressionType) {
  report(kWarning, argument, "paramTypeMismatch",
         "$1:$2:\t$7type mismatch for parameter $3 of function $4; declared as $5 but expression is $6.$8",
         parameter.name, function.name, ZEMtypeName(declaredType), ZEMtypeName(expressionType));
}

void reportExprTypeMismatch(const ParseLocation& place, std::string_view classWord, std::string_view text,
                            uint32_t leftType, uint32_t rightType) {
  report(kFatal, place, "exprTypeMismatch", "$1:$2:\t$7expression type mismatch for $3 operator: $5 $4 $6.$8",
         classWord.empty() ? text : classWord, text, ZEMtypeName(leftType), ZEMtypeName(rightType));
}

void noteVariableNotUsed(const SymbolNameAndLocation& variable) {
  if (suppressInformational) return;
  report(kNote, variable, "variableNotUsed", "$1:$2:\t$4note that variable \"$3\" was never referenced.$5",
         variable.name);
}

void reportOpenDocFailed(std::string_view path) {
  printMessage("openDocFailed", "qal2c: Could not open documentation file \"$1\"", {path});
}

void printDiagnosticSummary(std::string_view programName) {
  if (fatalErrorCount > 0) {
    printMessage("errorSummary", "$1:  $2 fatal errors, $3 warnings, $4 informational messages.",
                 {programName, fatalErrorCount, warningCount, informationalCount});
  } else if (warningCount > 0) {
    printMessage("warningErrors", "$1:  $2 warnings, $3 informational messages.",
                 {programName, warningCount, informationalCount});
  }
}

void printUsage(std::string_view programName) {
  std::cerr << "The QAL2 compiler\n";
  printMessage(
      "qal2Usage",
      "usage:  $1 [-f asIfFromFileName] [-u] [-qal2] [-doc] [-o outputFile] [-docpath rootDir] srcFile",
      {programName});
}
