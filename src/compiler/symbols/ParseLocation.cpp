#include "compiler/symbols/ParseLocation.h"

#include <ostream>

#include "compiler/syntax/scanner.h"

ParseLocation::ParseLocation() : lineNumber(currentParseLocation(fileName)) {}

void ParseLocation::print(std::ostream& out) const { out << fileName << ':' << lineNumber << ":\t"; }

void SymbolNameAndLocation::print(std::ostream& out) const {
  ParseLocation::print(out);
  out << " name=\"" << name << '"';
}
