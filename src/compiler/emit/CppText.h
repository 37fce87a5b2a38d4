#pragma once

// How a C++ module names what the source names, and how it writes texts. Source names may be C++
// keywords or hold characters that C++ does not take, so every generated name is mangled and numbered;
// the tables that the runtime reads keep the source's names.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "compiler/symbols/Scope.h"

namespace orbel {

/// Letters and digits stand, and every other byte becomes "_" and two hexadecimal digits.
std::string mangle(std::string_view name);

/// A C++ string literal of the bytes, with three-digit octal escapes for every byte that is not plain.
std::string quoted(std::string_view bytes);

/// The names of one module.
class CppNames {
 public:
  /// The member or static variable of a variable, a temporary or a global.
  std::string variable(const Symbol& symbol) const;

  /// The expression for any operand of a step, registers and constants too. Marks a constant as used.
  std::string cell(const Symbol& symbol);

  /// The C++ function of a method scope, or of the method that an alias stands for.
  std::string methodFunction(const Scope& scope) const;
  std::string functionBlock(const FunctionSymbol& function) const { return "f_" + mangle(function.name); }

  /// The constants that the code refers to, by their number in the file's table.
  const std::set<uint32_t>& usedConstants() const { return usedConstants_; }

 private:
  std::set<uint32_t> usedConstants_;
};

/// The number of a scope among all scopes, which keeps the names of two scopes apart.
size_t scopeNumber(const Scope& scope);

}  // namespace orbel
