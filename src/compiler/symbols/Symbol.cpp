#include "compiler/symbols/Symbol.h"

#include <limits>
#include <ostream>

#include "compiler/symbols/Scope.h"
#include "compiler/symbols/constants.h"

using namespace orbel;

namespace {

std::vector<std::unique_ptr<Symbol>> symbolPool;

constexpr const char* kUnknownWord = "--UNKNOWN!!--";

struct ModifierWord {
  const char* text;
  bool takesName;
};

/// By TypeModifier.
constexpr ModifierWord kModifierWords[] = {
    {"BAD TYPE", false},
    {"global variable ", true},
    {"external function", false},
    {"local variable", true},
    {"method argument", true},
    {"constant value", false},
    {"class variable", true},
    {"class name", false},
    {"method name", false},
    {"temporary variable", true},
    {"predefined stack symbol", false},
};

/// By Register.
constexpr const char* kRegisterWords[] = {"argc",          "argv",      "argv",       "thisMethod",
                                          "threadContext", "userInfo",  "thisObject", "fromObject",
                                          "replyResult",   "errorCode", "thisThread", "ObjectCreator"};

void printTypeWord(std::ostream& out, uint32_t type) { out << ZEMtypeName(type) << " (" << type << "), "; }

}  // namespace

void orbel::keepSymbol(std::unique_ptr<Symbol> symbol) { symbolPool.push_back(std::move(symbol)); }
void orbel::releaseSymbols() { symbolPool.clear(); }

Symbol::Symbol(std::string name, TypeModifier modifier, uint32_t type)
    : SymbolNameAndLocation(std::move(name)),
      declaredType(type),
      scope(currentScope),
      typeModifier(modifier) {}

void Symbol::print(std::ostream& out) const {
  const auto modifier = static_cast<uint32_t>(typeModifier);
  const ModifierWord word =
      modifier < std::size(kModifierWords) ? kModifierWords[modifier] : ModifierWord{kUnknownWord, false};
  ParseLocation::print(out);
  printTypeWord(out << "\ttype=", declaredType);
  out << "typeModifier=" << modifier << " (" << word.text << (word.takesName ? name : "") << ")\n";
}

bool Symbol::equals(const Symbol& other) const {
  return declaredType == other.declaredType && name == other.name;
}

KindGuarantee Symbol::guarantee() const {
  // A global's first value comes from the compiled object, and an imported object's from its export.
  const bool decoded =
      typeModifier == TypeModifier::GlobalVariable || typeModifier == TypeModifier::ClassVariable;
  const bool wide = declaredType == ZEM_INT64 || declaredType == ZEM_UINT64;
  return decoded && wide ? KindGuarantee::SomeInteger : KindGuarantee::Exact;
}

ClassSymbol::ClassSymbol(std::string nameSpace, const std::string& className, uint32_t versionID)
    : Symbol(className, TypeModifier::ClassName),
      nameSpace(std::move(nameSpace)),
      className(className),
      versionID(versionID) {}

void ClassSymbol::print(std::ostream& out) const {
  Symbol::print(out);
  out << "\tName Space=" << nameSpace << ", className=" << className << ", versionID=" << versionID
      << ", uniqueBaseClass=" << uniqueBaseClass << '\n';
}

bool ClassSymbol::equals(const Symbol& other) const {
  const auto* that = dynamic_cast<const ClassSymbol*>(&other);
  return that && Symbol::equals(other) && nameSpace == that->nameSpace && versionID == that->versionID;
}

bool MethodSymbol::equals(const Symbol& other) const {
  const auto* that = dynamic_cast<const MethodSymbol*>(&other);
  return that && Symbol::equals(other) && signature == that->signature;
}

FunctionSymbol::FunctionSymbol(const Symbol& identifier, uint32_t returnType)
    : Symbol(identifier.name, TypeModifier::Function), returnType(returnType) {
  locateAt(identifier);
}

void FunctionSymbol::print(std::ostream& out) const {
  Symbol::print(out);
  printTypeWord(out << "\treturnType=", returnType);
  out << "varArgs=" << varArgs << ", timesCalled=" << timesCalled << '\n';
}

ConstSymbol::ConstSymbol(std::string name, uint32_t tableSubscript)
    : Symbol(std::move(name), TypeModifier::Constant, constantAt(tableSubscript).type),
      tableSubscript(tableSubscript) {}

void ConstSymbol::print(std::ostream& out) const {
  Symbol::print(out);
  out << "\ttableSubscript=" << tableSubscript << '\n';
}

bool ConstSymbol::equals(const Symbol& other) const {
  const auto* that = dynamic_cast<const ConstSymbol*>(&other);
  return that && Symbol::equals(other) && tableSubscript == that->tableSubscript;
}

KindGuarantee ConstSymbol::guarantee() const {
  const ZEMtype& constant = constantAt(tableSubscript);
  const bool wide = constant.type == ZEM_INT64 || constant.type == ZEM_UINT64;
  const bool narrowed = wide && constant.value.ui64 <= std::numeric_limits<uint32_t>::max();
  return narrowed ? KindGuarantee::SomeInteger : KindGuarantee::Exact;
}

void TemporarySymbol::print(std::ostream& out) const {
  Symbol::print(out);
  out << "\ttemporary variable has no additional info\n";
}

KindGuarantee TemporarySymbol::guarantee() const {
  return takesFunctionResult ? KindGuarantee::None : KindGuarantee::Exact;
}

void ThreadSymbol::print(std::ostream& out) const {
  const auto number = static_cast<size_t>(registerNumber);
  Symbol::print(out);
  out << "symbol=" << (number < std::size(kRegisterWords) ? kRegisterWords[number] : kUnknownWord);
  if (registerNumber == Register::Argument) out << '[' << argumentIndex << ']';
  out << '\n';
}

KindGuarantee ThreadSymbol::guarantee() const {
  return registerNumber == Register::Argc ? KindGuarantee::SomeInteger : KindGuarantee::None;
}
