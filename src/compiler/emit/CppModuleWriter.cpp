#include "compiler/emit/CppModuleWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>

#include "compiler/command_line.h"
#include "compiler/diagnostics.h"
#include "compiler/staged_output.h"
#include "compiler/symbols/constants.h"
#include "types/encoding/ZEMencode.h"
#include "types/values.h"

using namespace orbel;

namespace {

/// Drawn anew for each compilation, so that a header left over from another stops the C++ compiler, even
/// one written in the same second.
unsigned drawHeaderIdentifier() {
  constexpr unsigned kLargest = 0x7FFFFFFF;
  std::random_device source;
  return std::uniform_int_distribution<unsigned>(0, kLargest)(source);
}

const char* manifestName(uint32_t type) { return ZEMmanifestOf(type).manifestName; }

/// The type of a direct function's parameter for an argument that it takes as a number of `kind`, or as a
/// cell.
std::string argumentType(uint32_t kind) {
  return kind == ZEM_NIL ? "ZEMtype &" : std::string(CppCodeWriter::plainTypeOfKind(kind)) + ' ';
}

/// The argument of a direct function, from a cell of the caller.
std::string argumentOf(uint32_t kind, const std::string& cell) {
  if (kind == ZEM_NIL) return cell;
  return "(" + cell + ").payloadAs<" + std::string(CppCodeWriter::plainTypeOfKind(kind)) + ">()";
}

/// The arguments that a signature declares: its fields up to the first that stands for none.
uint32_t argumentCount(uint32_t signature) {
  constexpr uint32_t kFields = 8, kFieldBits = 4, kNone = 0xF;
  uint32_t count = 0;
  while (count < kFields && ((signature >> (kFieldBits * (kFields - 1 - count))) & kNone) != kNone) ++count;
  return count;
}

/// The kind that a cell holds before code first stores into it, as the interpreter starts it.
uint32_t initialTag(const Symbol& symbol) {
  constexpr TagSet kStartAsNil(ZEM_NIL, ZEM_OID, ZEM_NLM, ZEM_POINTER, ZEM_ANY);
  const uint32_t tag = tagOf(symbol.declaredType);
  return kStartAsNil.contains(tag) || !ZEMmanifestOf(tag).typeName[0] ? ZEM_NIL : tag;
}

void emitCPPvariableInit(std::ostream& out, const CppNames& names, const Symbol& symbol, const char* indent,
                         const std::string& owner = "") {
  const uint32_t tag = initialTag(symbol);
  if (tag == ZEM_NIL) {
    out << indent << "// nil: " << names.variable(symbol) << '\n';
  } else if (kSelfContainedKinds.contains(tag)) {
    out << indent << owner << names.variable(symbol) << ".replace(ZEMnativeZero(" << manifestName(tag)
        << "));\n";
  } else {
    out << indent << owner << names.variable(symbol) << ".initializeAsType(" << manifestName(tag) << ");\n";
  }
}

bool isGlobal(const Symbol* symbol) { return symbol->typeModifier == TypeModifier::GlobalVariable; }

std::string className(const Scope& scope) { return mangle(scope.cName); }

/// A cast of an integer's bits, written as an unsigned literal, to the C++ type of the constant's kind.
std::string integerLiteral(const char* type, unsigned long long bits, const char* suffix) {
  return "static_cast<" + std::string(type) + ">(" + std::to_string(bits) + suffix + ")";
}

/// A float or double made from its bits, which no decimal text could keep exactly.
std::string bitsLiteral(const char* function, unsigned long long bits, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%s(0x%llx%s)", function, bits, suffix);
  return text;
}

/// An exact C++ expression for a constant of the file's table.
std::string constantExpression(const ZEMtype& value) {
  switch (value.type) {
    case ZEM_NIL:
      return "ZEMtype()";
    case ZEM_INT32:
      return integerLiteral("int32_t", value.value.ui, "U");
    case ZEM_UINT32:
      return integerLiteral("uint32_t", value.value.ui, "U");
    case ZEM_UINT16:
      return integerLiteral("uint16_t", value.value.ui, "U");
    case ZEM_UINT8:
      return integerLiteral("uint8_t", value.value.ui, "U");
    case ZEM_INT64:
      return integerLiteral("int64_t", value.value.ui64, "ULL");
    case ZEM_UINT64:
      return integerLiteral("uint64_t", value.value.ui64, "ULL");
    case ZEM_FLOAT:
      return bitsLiteral("ZEMfloatOfBits", value.value.ui, "U");
    case ZEM_DOUBLE:
      return bitsLiteral("ZEMdoubleOfBits", value.value.ui64, "ULL");
    default:
      break;
  }
  if (value.isString() && value.asString().kind() == ZEMstringKind::Text) {
    const std::string_view bytes = value.asString().view();
    return "ZEMshareConstant(ZEMstringInROM(" + quoted(bytes) + "), " + std::to_string(bytes.size()) + ")";
  }
  // Every other kind travels in the value encoding, which keeps it exactly.
  const std::optional<ZEMstring> encoded = encodeToString(value, kPlainEncoding);
  if (!encoded) return "ZEMtype()";
  return "ZEMdecodeConstant(" + quoted(encoded->view()) + ", " + std::to_string(encoded->view().size()) +
         "U)";
}

}  // namespace

CppModuleWriter::CppModuleWriter(std::ostream& out, const Job& job, StagedOutput& header)
    : out_(out),
      headerFile_(header),
      headerName_(job.headerName),
      registrationSuffix_(job.registrationSuffix),
      headerIdentifier_(drawHeaderIdentifier()),
      code_(out, names_) {
  ZEMregisterEncodings();
  emitCPPprologue();
}

void CppModuleWriter::emitCPPprologue() {
  out_ << "#include <ZEMruntime.h>\n#define QAL2_HEADER_ID " << headerIdentifier_ << "\n\n#include <"
       << headerName_ << ">\n\nstatic ZEMtype constTbl[QAL2_CONSTANT_TABLE_SIZE + 1];\n"
       << "static ZEMmoduleGlobals *const moduleGlobals = ZEMnewModuleGlobals();\n\n";
}

void CppModuleWriter::emitCPPstorageClass(const Scope& scope, const std::string& name,
                                          const char* information, const std::set<const Symbol*>& unused,
                                          const std::set<const Symbol*>& plain) {
  const std::vector<Symbol*> variables = scope.variables();
  const bool isFunction = scope.kind == ScopeKind::Function;
  out_ << "class " << name << " {\npublic:\n";
  if (!isFunction) {
    out_ << "\tstatic ZEM_CORE_CALL void *ALLOCATE_AND_INIT(const " << information << " *info);\n"
         << "\tstatic ZEM_CORE_CALL void FREE_STORAGE(const " << information << " *info, void *d);\n\n";
    // A call makes a frame and its return frees it, so their memory is kept for the next calls.
    if (scope.kind == ScopeKind::Method) {
      out_ << "\tstatic void *operator new(size_t size) { return ZEMtakeFrameMemory(size); }\n"
           << "\tstatic void operator delete(void *frame, size_t size) { ZEMkeepFrameMemory(frame, size); "
              "}\n\n";
    }
  }
  for (const Symbol* symbol : variables) {
    if (unused.contains(symbol)) continue;
    if (plain.contains(symbol)) {
      out_ << '\t' << code_.plainType(*symbol) << '\t' << names_.variable(*symbol) << " = 0; // "
           << manifestName(tagOf(symbol->declaredType)) << '\n';
      continue;
    }
    out_ << "\tZEMtype\t" << names_.variable(*symbol) << "; // " << manifestName(tagOf(symbol->declaredType))
         << '\n';
  }
  out_ << "\n\t" << name << "() {\n";
  for (const Symbol* symbol : variables) {
    if (!unused.contains(symbol) && !plain.contains(symbol))
      emitCPPvariableInit(out_, names_, *symbol, "\t\t");
  }
  out_ << "\t}\n};\n\n";
  if (isFunction) return;
  out_ << "void *" << name << "::ALLOCATE_AND_INIT(const " << information << " *)\n{\n\treturn new " << name
       << "();\n}\n\n"
       << "void " << name << "::FREE_STORAGE(const " << information
       << " *, void *d)\n{\n\tdelete static_cast<" << name << " *>(d);\n}\n\n";
}

void CppModuleWriter::emitVariableTable(const Scope& scope, const std::string& name,
                                        const std::set<const Symbol*>& unused) {
  out_ << "static const struct ZEMinstanceVarDescr " << name << "[] = {\n";
  // Every variable is a whole value cell.
  for (const Symbol* symbol : scope.variables()) {
    if (unused.contains(symbol)) continue;
    out_ << "\t{" << quoted(symbol->name) << ", " << tagOf(symbol->declaredType) << ", ZEM_ANY},\n";
  }
  out_ << "\t{nullptr, 0, 0}\n};\n\n";
}

void CppModuleWriter::writeClass(const Scope& scope) {
  const std::string name = className(scope);
  classHasCells_[&scope] = !scope.variables().empty();
  emitCPPstorageClass(scope, name, "ZEMclass");
  emitVariableTable(scope, name + "_varTable");
}

void CppModuleWriter::writeMethod(const Scope& scope, const Steps& body) {
  defined_.insert(&scope);
  const std::string function = names_.methodFunction(scope);
  const std::string frame = "stack" + function;
  const std::string instance = className(*scope.parent);
  const auto noted = classHasCells_.find(scope.parent);
  const bool hasCells = noted != classHasCells_.end() ? noted->second : !scope.parent->variables().empty();
  // Each slice makes its own C++ locals, so the frame has no cells for them, and a method whose variables
  // all live in C++ locals has no frame storage at all.
  const std::set<const Symbol*>& sliceLocals = code_.sliceLocalsOf(body);
  emitCPPstorageClass(scope, frame, "ZEMinvocationData", sliceLocals);
  emitVariableTable(scope, function + "_frameTable", sliceLocals);
  if (std::ranges::all_of(scope.variables(),
                          [&](const Symbol* symbol) { return sliceLocals.contains(symbol); }))
    framelessMethods_.insert(&scope);
  const uint32_t arguments = argumentCount(scope.methodSymbol().signature);
  const bool direct = CppCodeWriter::canRunDirectly(body, arguments);
  const std::vector<uint32_t> kinds =
      direct ? CppCodeWriter::directArgumentKinds(scope, body, arguments) : std::vector<uint32_t>();
  out_ << "static ZEM_CORE_CALL int " << function << "(ZEMthread *thread)\n{\n"
       << "\tZEMnativeSlice slice(thread, moduleGlobals, " << (hasCells ? "true" : "false")
       << ");\n\tif (!slice.ready()) return slice.fail();\n";
  if (direct) emitDirectEntry(function, kinds);
  out_ << "\t" << frame << " *const locals = static_cast<" << frame << " *>(slice.frame());\n"
       << "\t" << instance << " *const instances = static_cast<" << instance << " *>(slice.instance());\n"
       << "\t(void)locals;\n\t(void)instances;\n";
  code_.writeBody(body, false, "slice.position()");
  out_ << "} // end of switch\n"
       << code_.keptCells() << "\treturn slice.exitMethod();\n} // end of executable body " << function
       << "\n\n";
  if (!direct) return;
  const std::string classKey = mangle(scope.parent->cName);
  directMethods_[classKey + "_" + mangle(scope.methodSymbol().name)].push_back({function, arguments, kinds});
  out_ << "static ZEM_CORE_CALL int direct" << function
       << "(ZEMdirectRegion &region, const ZEMdirectProof *entry";
  for (uint32_t i = 0; i < arguments; ++i) out_ << ", " << argumentType(kinds[i]) << "a" << i;
  out_ << ")\n{\n\tZEMnativeSlice &slice = region.slice;\n\t" << frame << " frame;\n\t" << frame
       << " *const locals = &frame;\n\t" << instance << " *const instances = static_cast<" << instance
       << " *>(slice.instance());\n\t(void)locals;\n\t(void)instances;\n\t(void)entry;\n";
  for (uint32_t i = 0; i < arguments; ++i) out_ << "\t(void)a" << i << ";\n";
  code_.writeDirectBody(body, {frame, classKey, arguments, kinds});
  out_ << "} // end of switch\n\tslice.release();\n\treturn ZEMdirectRegion::kExited;\n} // end of direct "
          "body "
       << function << "\n\n";
}

// A method that can run directly does so from its first slice, unless its frame holds its arguments in an
// array, or one that the direct function takes as a number is of another kind: the direct function takes the
// frame's own cells.
void CppModuleWriter::emitDirectEntry(const std::string& function, const std::vector<uint32_t>& kinds) {
  out_ << "\tif (slice.position() == 0 && slice.holdsArguments(" << kinds.size() << ")";
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != ZEM_NIL) out_ << " && slice.heldArgument(" << i << ").type == " << kinds[i] << "U";
  }
  out_ << ") {\n\t\tZEMdirectRegion region(slice);\n\t\tswitch (direct" << function << "(region, nullptr";
  for (size_t i = 0; i < kinds.size(); ++i)
    out_ << ", " << argumentOf(kinds[i], "slice.heldArgument(" + std::to_string(i) + ")");
  out_ << ")) {\n\t\tcase ZEMdirectRegion::kReturned:\n\t\t\tregion.finish();\n"
       << "\t\t\treturn slice.returnValue(region.result);\n\t\tcase ZEMdirectRegion::kExited:\n"
       << "\t\t\tregion.keepResult();\n\t\t\tregion.finish();\n\t\t\treturn slice.exitMethod();\n"
       << "\t\tcase ZEMdirectRegion::kUnwound:\n\t\t\treturn 0;\n\t\tdefault:\n"
       << "\t\t\treturn ZEMdirectRegion::kFailed;\n\t\t}\n\t}\n";
}

void CppModuleWriter::writeFunction(const Scope& scope, const Steps& body) {
  const FunctionSymbol& symbol = scope.functionSymbol();
  const std::string function = names_.functionBlock(symbol);
  const std::string frame = "stack" + function;
  // The cells of the C++ locals are left out of the frame, as a method's are, and its plain numbers are
  // C++ numbers.
  const std::set<const Symbol*> plain = code_.plainNumbersOf(body, true);
  emitCPPstorageClass(scope, frame, "", code_.sliceLocalsOf(body), plain);
  // A function block is called only by the code of its module, which hands it its own slice, and a module
  // may call none of them.
  out_ << "[[maybe_unused]] static ZEM_CORE_CALL int " << function
       << "(ZEMnativeSlice &caller, ZEMtype &__result";
  for (size_t i = 0; i < symbol.arguments.size(); ++i) out_ << ", const ZEMtype &a" << i;
  const bool located = !body.empty() && body[0].location;
  // A function that nests too deep fails at its first statement, the line that follows its entry.
  const auto first = std::ranges::find_if(body.begin() + (located ? 1 : 0), body.end(), [](const Step& step) {
    return step.location && step.location->lineNumber > 0;
  });
  const uint32_t firstLine = first != body.end() ? first->location->lineNumber : 0;
  out_ << ")\n{\n\tZEMnativeFunctionSlice slice(caller, "
       << (located ? quoted(body[0].location->fileName) : std::string("nullptr")) << ");\n"
       << "\tif (!slice.enter(" << firstLine << "U)) return -1;\n"
       << "\tZEMthread *const thread = slice.thread;\n\t(void)thread;\n\t" << frame << " frame;\n\t" << frame
       << " *const locals = &frame;\n\t(void)locals;\n";
  // An argument that the code only reads is the caller's value itself.
  for (size_t i = 0; i < symbol.arguments.size(); ++i) {
    out_ << (CppCodeWriter::changesArgument(body, static_cast<uint32_t>(i)) ? "\tZEMtype arg"
                                                                            : "\tconst ZEMtype &arg")
         << i << " = a" << i << ";\n\t(void)arg" << i << ";\n";
  }
  // Every way out of the code but a failure thrown through it passes finish().
  out_ << "\t(void)__result;\n\treturn slice.finish([&]() -> int {\n";
  code_.writeBody(body, true, "0");
  out_ << "} // end of switch\n\treturn 0;\n\t}());\n} // end of executable body " << function << "\n\n";
}

void CppModuleWriter::emitCPPmethodTable() {
  out_ << "\nstatic const ZEMmethodDefinition methodTable[] = {\n";
  for (const auto& scope : allScopes) {
    if (scope->kind != ScopeKind::Method || !defined_.contains(scope.get())) continue;
    const ClassSymbol& owner = scope->parent->classSymbol();
    const MethodSymbol& method = scope->methodSymbol();
    const std::string function = names_.methodFunction(*scope);
    out_ << "\t{" << quoted(owner.nameSpace) << ", " << quoted(owner.className) << ", " << owner.versionID
         << "U, " << quoted(method.name) << ", " << method.signature << "U, " << method.anyMask << "U,\n\t\t"
         << (framelessMethods_.contains(scope.get()) ? "0" : "sizeof(stack" + function + ")")
         << ",\n\t\tZEM_INVOKE_QAL2_NATIVE,\n\t\t{" << function << "},\n\t\tstack" << function
         << "::ALLOCATE_AND_INIT,\n\t\tstack" << function << "::FREE_STORAGE,\n\t\t" << function
         << "_frameTable\n\t},\n";
  }
  out_ << "\t{}\n}; // end of method table\n\n";
}

void CppModuleWriter::emitCPPconstants() {
  out_ << "static void INIT_CONSTANTS()\n{\n";
  for (const uint32_t number : names_.usedConstants()) {
    out_ << "\tconstTbl[QAL2_CONST_" << number << "] = " << constantExpression(constantAt(number)) << "; // "
         << manifestName(constantAt(number).type) << '\n';
  }
  out_ << "}\n\n";
}

void CppModuleWriter::emitCPPregistration() {
  out_ << "extern \"C\" ZEM_DLL_EXPORT void INIT_DECLARE" << registrationSuffix_ << "()\n{\n"
       << "\tZEMclass\t*classRecord;\n\n\tINIT_CONSTANTS();\n\n\t// Explicitly initialize global variables\n";
  for (const auto& scope : allScopes) {
    if (scope->kind != ScopeKind::NameSpace) continue;
    for (const Symbol* symbol : scope->symbolsInStorageOrder()) {
      if (isGlobal(symbol)) emitCPPvariableInit(out_, names_, *symbol, "\t");
    }
  }
  out_ << "\t// Define classes\n";
  for (const auto& scope : allScopes) {
    if (scope->kind != ScopeKind::Class) continue;
    const ClassSymbol& symbol = scope->classSymbol();
    const std::string name = className(*scope);
    out_ << "\tclassRecord = ZEMdefineNewClass(" << quoted(symbol.nameSpace) << ",\n\t\t"
         << quoted(symbol.className) << ",\n\t\t" << symbol.versionID << "U, sizeof(class " << name
         << "),\n\t\t" << (symbol.uniqueBaseClass ? "true" : "false") << ", nullptr,\n\t\t" << name
         << "::ALLOCATE_AND_INIT,\n\t\t" << name << "::FREE_STORAGE);\n\tZEMdescribeClass(classRecord, "
         << name << "_varTable);\n";
    for (const ClassSymbol* base : symbol.inheritsFrom) {
      out_ << "\tZEMinheritFromClass(classRecord, " << quoted(base->nameSpace) << ", "
           << quoted(base->className) << ", " << base->versionID << "U, "
           << (base->uniqueBaseClass ? "true" : "false") << ");\n";
    }
    out_ << "\tZEMresolveLinkages(classRecord);\n// - - - - - - - - - - - - - - - - - - - -\n";
  }
  out_ << "\t(void)classRecord;\n\n\t// Define methods\n"
       << "\tfor (uint_fast32_t i = 0; i + 1 < sizeof(methodTable) / sizeof(ZEMmethodDefinition); ++i) {\n"
       << "\t\tZEMdefineNewMethod(methodTable[i]);\n\t}\n} // END INIT_DECLARE...\n";
}

bool CppModuleWriter::emitCPPheader() {
  if (!headerFile_.open(std::ios::out)) return false;
  std::ofstream& header = headerFile_.stream();
  header << "// QAL2 automatically generated header file\n\n#if QAL2_HEADER_ID != " << headerIdentifier_
         << "\n#error \"The " << headerName_
         << " include file does not correspond to the source file.\"\n#endif\n\n"
         << "#define QAL2_CONSTANT_TABLE_SIZE " << names_.usedConstants().size() << '\n';
  uint32_t slot = 0;
  for (const uint32_t number : names_.usedConstants()) {
    header << "#define QAL2_CONST_" << number << ' ' << slot++ << '\n';
  }
  header << '\n';
  // A name that one method of a class can run directly lets its class's direct calls of it go straight on.
  for (const auto& [key, methods] : directMethods_) {
    for (const DirectMethod& method : methods) {
      header << "static ZEM_CORE_CALL int " << method.function
             << "(ZEMthread *thread);\nstatic ZEM_CORE_CALL int direct" << method.function
             << "(ZEMdirectRegion &region, const ZEMdirectProof *entry";
      for (uint32_t i = 0; i < method.arguments; ++i) header << ", " << argumentType(method.kinds[i]);
      header << ");\n";
    }
    if (methods.size() != 1) continue;
    const DirectMethod& method = methods.front();
    header << "#define QAL2_DIRECT_" << key << "(region, proof, arguments) direct" << method.function
           << "(region, proof";
    // Whether the kinds of a call's arguments are those that the function takes as numbers.
    std::string takes = "true";
    for (uint32_t i = 0; i < method.arguments; ++i) {
      header << ", " << argumentOf(method.kinds[i], "(arguments).values()[" + std::to_string(i) + "]");
      if (method.kinds[i] != ZEM_NIL)
        takes += " && ZEMdirectKindIs((kinds), " + std::to_string(i) + "U, " +
                 std::to_string(method.kinds[i]) + "U)";
    }
    header << ")\n#define QAL2_DIRECT_TAKES_" << key << "(kinds) (" << takes
           << ")\n#define QAL2_DIRECT_ARGUMENTS_" << key << ' ' << method.arguments
           << "U\n#define QAL2_RESUMABLE_" << key << ' ' << method.function << '\n';
  }
  header << '\n';
  for (const auto& scope : allScopes) {
    for (const Symbol* symbol : scope->symbolsInStorageOrder()) {
      if (isGlobal(symbol)) header << "static ZEMtype " << names_.variable(*symbol) << ";\n";
      if (symbol->typeModifier != TypeModifier::Function) continue;
      const auto& function = static_cast<const FunctionSymbol&>(*symbol);
      if (function.timesCalled == 0) continue;
      header << (function.body ? "static ZEM_CORE_CALL int " + names_.functionBlock(function) +
                                     "(ZEMnativeSlice &caller"
                               : "extern ZEM_CORE_CALL int " + function.name + "(ZEMthread *thread")
             << ", ZEMtype &result";
      if (function.varArgs) {
        header << ", const ZEMtype &argSet";
      } else {
        for (size_t i = 0; i < function.arguments.size(); ++i) header << ", const ZEMtype &";
      }
      header << ");\n";
    }
  }
  return static_cast<bool>(header);
}

void CppModuleWriter::finish() {
  emitCPPmethodTable();
  emitCPPconstants();
  emitCPPregistration();
  if (!emitCPPheader()) reportFileNotCreated(headerName_);
}
