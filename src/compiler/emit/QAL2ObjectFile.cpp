#include "compiler/emit/QAL2ObjectFile.h"

#include <iostream>

#include "bytecode/operands.h"
#include "compiler/symbols/constants.h"
#include "types/encoding/ZEMencode.h"
#include "types/values.h"

using namespace orbel;

namespace {

constexpr std::string_view kFileHeader = "q2o\1";

ZEMtype newRecord(const char* recordType) {
  ZEMtype record = ZEMtype::ofType(ZEM_ASSOC);
  record["recordType"] = recordType;
  return record;
}

ZEMtype recordOfClass(const char* recordType, const ClassSymbol& symbol) {
  ZEMtype record = newRecord(recordType);
  record["nameSpace"] = symbol.nameSpace;
  record["className"] = symbol.className;
  record["versionID"] = symbol.versionID;
  return record;
}

ZEMtype recordOfMethod(const char* recordType, const Scope& scope) {
  const MethodSymbol& method = scope.methodSymbol();
  ZEMtype record = recordOfClass(recordType, scope.parent->classSymbol());
  record["methodName"] = method.name;
  record["signature"] = method.signature;
  record["anyMask"] = method.anyMask;
  record["codeType"] = "qal2_anf";
  return record;
}

void describeVariables(ZEMtype& record, const std::vector<Symbol*>& variables) {
  ZEMarray descriptions;
  for (const Symbol* variable : variables) {
    descriptions.append(ZEMarray::of({variable->name, tagOf(variable->declaredType), int32_t{ZEM_ANY}}));
  }
  record["variables"] = descriptions;
  record["variableCount"] = uint64_t{variables.size()};
}

/// Only the globals that some code uses have a number.
ZEMtype globalsRecord(const Scope& scope) {
  ZEMarray globals;
  for (const Symbol* symbol : scope.symbols) {
    if (symbol->typeModifier == TypeModifier::GlobalVariable && symbol->index != Symbol::kUnnumbered) {
      globals[symbol->index].initializeAsType(symbol->declaredType);
    }
  }
  ZEMtype record = newRecord("globals");
  record["nameSpace"] = scope.location.name;
  record["globals"] = globals;
  record["globalCount"] = static_cast<uint32_t>(globals.size());
  return record;
}

}  // namespace

QAL2ObjectFile::QAL2ObjectFile(std::ostream& out) : out_(out) {
  ZEMregisterEncodings();
  orbel::limitConstants(size_t{kMaxOperandIndex} + 1);
  limitFrameCells(size_t{kMaxOperandIndex} + 1);
  out_ << kFileHeader;
}

void QAL2ObjectFile::writeQAL2record(const ZEMtype& record) {
  if (const auto bytes = encodeToString(record, kCompressedEncoding)) {
    out_ << bytes->view();
  } else {
    out_.setstate(std::ios::failbit);
  }
}

void QAL2ObjectFile::emitQAL2class(const Scope& scope) {
  const ClassSymbol& symbol = scope.classSymbol();
  ZEMarray bases;
  for (const ClassSymbol* base : symbol.inheritsFrom) {
    bases.append(
        ZEMarray::of({base->nameSpace, base->className, base->versionID, int32_t{base->uniqueBaseClass}}));
  }
  const std::vector<Symbol*> variables = scope.variables();
  int32_t slot = 0;
  for (Symbol* variable : variables) variable->index = slot++;

  ZEMtype record = recordOfClass("class", symbol);
  record["unique"] = int32_t{symbol.uniqueBaseClass};
  record["inheritsFrom"] = bases;
  describeVariables(record, variables);
  writeQAL2record(record);
}

void QAL2ObjectFile::emitQAL2method(const Scope& scope, const Steps& body) {
  const std::vector<Symbol*> locals = scope.variables();
  ZEMtype record = recordOfMethod("method", scope);
  record["codeBody"] = code_.emitQAL2methodCode(locals, body);
  describeVariables(record, code_.cells());
  writeQAL2record(record);
}

void QAL2ObjectFile::emitQAL2functionCode(const Scope& scope, const Steps& body) {
  // The code is dropped, but the globals that it uses are numbered.
  code_.emitQAL2methodCode(scope.variables(), body);
  std::cerr << "emitQAL2method: scope not method scope\n";
}

void QAL2ObjectFile::emitQAL2alias(const Scope& scope) {
  ZEMtype record = recordOfMethod("alias", scope);
  record["aliasName"] = scope.location.aliasOf;
  writeQAL2record(record);
}

void QAL2ObjectFile::emitQAL2globals() {
  for (const auto& scope : allScopes) {
    if (scope->kind == ScopeKind::NameSpace) writeQAL2record(globalsRecord(*scope));
  }
  ZEMtype record = newRecord("constants");
  record["constants"] = constantValues();
  record["constantCount"] = static_cast<uint32_t>(constantValues().size());
  writeQAL2record(record);
}
