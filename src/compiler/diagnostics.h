#pragma once

// Errors, warnings and notes about the source. Each is a message of the catalog domain "qal2", printed
// on standard error and counted; none but a passed limit stops the compilation.

#include <cstdint>
#include <string_view>

#include "compiler/symbols/ParseLocation.h"

inline int fatalErrorCount = 0;
inline int warningCount = 0;
inline int informationalCount = 0;

void enableColor();

void reportParseError(std::string_view text, const ParseLocation& place = {});

/// A fatal error after which the source is read no further: the scanner gives the end of the input, and
/// nothing is reported after it, since all that follows would come of the input cut short. Once a limit
/// is passed, reading on would cost in proportion to the rest of the file and tell the user nothing.
void reportLimitPassed(std::string_view text, const ParseLocation& place = {});
bool sourceAbandoned();

void reportRedefinedScope(const SymbolNameAndLocation& later, const ParseLocation& earlier);
void reportSymbolNotFound(const SymbolNameAndLocation& reference, std::string_view kind);
void reportFileNotFound(std::string_view path);
void reportFileNotCreated(std::string_view path);
void reportArgCount(const ParseLocation& call, const SymbolNameAndLocation& function, size_t expected,
                    size_t passed);

/// An empty class word is replaced by the second text.
void reportExprTypeMismatch(const ParseLocation& place, std::string_view classWord, std::string_view text,
                            uint32_t leftType, uint32_t rightType);

/// These two are warnings.
void reportRedefinedSym(const SymbolNameAndLocation& later, const ParseLocation& earlier);
void reportParamTypeMismatch(const SymbolNameAndLocation& function, const SymbolNameAndLocation& parameter,
                             const ParseLocation& argument, uint32_t declaredType, uint32_t expressionType);

void noteVariableNotUsed(const SymbolNameAndLocation& variable);

/// Not counted.
void reportOpenDocFailed(std::string_view path);

/// Prints the counts, if there were errors or warnings.
void printDiagnosticSummary(std::string_view programName);

void printUsage(std::string_view programName);

/// Clears the counts, turns colour off and lets the next source be read.
void resetDiagnostics();
