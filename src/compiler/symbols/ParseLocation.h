#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

/// A place in the source. Made without arguments, it is the place that the scanner has reached.
class ParseLocation {
 public:
  ParseLocation();
  ParseLocation(const ParseLocation&) = default;
  ParseLocation& operator=(const ParseLocation&) = default;
  virtual ~ParseLocation() = default;

  virtual void print(std::ostream& out) const;

  void locateAt(const ParseLocation& place) { *this = place; }

  std::string_view fileName;  ///< Without directories. The text lasts as long as the compilation.
  uint32_t lineNumber;
};

class SymbolNameAndLocation : public ParseLocation {
 public:
  explicit SymbolNameAndLocation(std::string name) : name(std::move(name)) {}

  void print(std::ostream& out) const override;

  std::string name;

  /// Set only on the location of an alias's method scope.
  std::string aliasOf;
  bool isAlias = false;
};
