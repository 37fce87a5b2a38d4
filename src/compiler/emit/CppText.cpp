#include "compiler/emit/CppText.h"

#include <cstdio>

namespace orbel {
namespace {

bool isPlainLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isPlainInLiteral(unsigned char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\' && c != '?'; }

}  // namespace

std::string mangle(std::string_view name) {
  std::string mangled;
  for (const unsigned char c : name) {
    if (isPlainLetter(c)) {
      mangled += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "_%02x", c);
      mangled += escape;
    }
  }
  return mangled;
}

std::string quoted(std::string_view bytes) {
  std::string literal = "\"";
  for (const unsigned char c : bytes) {
    if (isPlainInLiteral(c)) {
      literal += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      literal += escape;
    }
  }
  return literal + "\"";
}

size_t scopeNumber(const Scope& scope) { return scope.number; }

std::string CppNames::variable(const Symbol& symbol) const {
  // The position keeps apart two cells of one name in a scope, such as a body's copy of an implicit one.
  const std::string name = "v" + std::to_string(symbol.position) + "_" + mangle(symbol.name);
  if (symbol.typeModifier == TypeModifier::GlobalVariable) {
    return "g" + std::to_string(scopeNumber(*symbol.scope)) + "_" + name;
  }
  return name;
}

std::string CppNames::cell(const Symbol& symbol) {
  switch (symbol.typeModifier) {
    case TypeModifier::Constant: {
      const uint32_t number = static_cast<const ConstSymbol&>(symbol).tableSubscript;
      usedConstants_.insert(number);
      return "constTbl[QAL2_CONST_" + std::to_string(number) + "]";
    }
    case TypeModifier::GlobalVariable:
      return variable(symbol);
    case TypeModifier::ClassVariable:
      return "instances->" + variable(symbol);
    case TypeModifier::MethodArgument:
    case TypeModifier::Predefined: {
      const auto& name = static_cast<const ThreadSymbol&>(symbol);
      if (name.registerNumber == Register::Argument && symbol.scope->kind == ScopeKind::Function) {
        return "arg" + std::to_string(name.argumentIndex);
      }
      const uint32_t word = Operand::of(name.registerNumber, static_cast<uint16_t>(name.argumentIndex)).word;
      // A read-only register is a const cell, so the module cannot store into it.
      return (isReadOnly(name.registerNumber) ? "slice.registerValue(" : "slice.registerCell(") +
             std::to_string(word) + "U)";
    }
    default:
      return "locals->" + variable(symbol);
  }
}

std::string CppNames::methodFunction(const Scope& scope) const {
  const Scope& body = scope.implementation ? *scope.implementation : scope;
  // Two methods may share a name and signature, and with them their cName.
  return mangle(body.cName) + "_" + std::to_string(scopeNumber(body));
}

}  // namespace orbel
