#include "compiler/emit/CppCodeWriter.h"

#include <algorithm>
#include <map>
#include <ostream>

#include "compiler/diagnostics.h"
#include "compiler/symbols/constants.h"
#include "compiler/tree/jumps.h"

namespace orbel {
namespace {

/// The most arguments that a call gathers without a set, and so the most that a direct function takes.
constexpr uint32_t kDirectArguments = 4;

/// The value operation of an arithmetic or bitwise instruction, binary or compound.
const char* operationOf(Opcode opcode) {
  switch (opcode) {
    case Opcode::Add:
    case Opcode::PlusEquals:
      return "Add";
    case Opcode::Subtract:
    case Opcode::MinusEquals:
      return "Subtract";
    case Opcode::Multiply:
    case Opcode::TimesEquals:
      return "Multiply";
    case Opcode::Divide:
    case Opcode::DivideEquals:
      return "Divide";
    case Opcode::Mod:
    case Opcode::ModEquals:
      return "Remainder";
    case Opcode::And:
    case Opcode::LogicalAnd:
    case Opcode::LogicalAndEquals:
      return "And";
    case Opcode::Or:
    case Opcode::LogicalOr:
    case Opcode::LogicalOrEquals:
      return "Or";
    default:
      return "Xor";
  }
}

const char* relationOf(Opcode opcode) {
  switch (opcode) {
    case Opcode::Equals:
      return "Equal";
    case Opcode::NotEquals:
      return "NotEqual";
    case Opcode::LessThan:
      return "Less";
    case Opcode::LessThanEquals:
      return "LessOrEqual";
    case Opcode::GreaterThan:
      return "Greater";
    default:
      return "GreaterOrEqual";
  }
}

std::string label(const blockBoundary* boundary) { return "S" + std::to_string(boundary->codePosition); }

/// The C++ type of a number of the kind, when its values own nothing, else null. A uint16 or uint8 value
/// holds its number in 32 bits, which the operators widen and narrow by rules of their own, so that it
/// stays a value cell.
const char* plainTypeOf(uint32_t tag) {
  switch (tag) {
    case ZEM_INT32:
      return "int32_t";
    case ZEM_INT64:
      return "int64_t";
    case ZEM_UINT32:
      return "uint32_t";
    case ZEM_UINT64:
      return "uint64_t";
    case ZEM_FLOAT:
      return "float";
    case ZEM_DOUBLE:
      return "double";
    default:
      return nullptr;
  }
}

bool isVariableOrTemporary(const Symbol& symbol) {
  return symbol.typeModifier == TypeModifier::LocalVariable || symbol.typeModifier == TypeModifier::Temporary;
}

const char* cppOperator(Opcode opcode) {
  switch (opcode) {
    case Opcode::Equals:
      return "==";
    case Opcode::NotEquals:
      return "!=";
    case Opcode::LessThan:
      return "<";
    case Opcode::LessThanEquals:
      return "<=";
    case Opcode::GreaterThan:
      return ">";
    default:
      return ">=";
  }
}

bool isGlobalVariable(const Symbol* symbol) {
  return symbol && symbol->typeModifier == TypeModifier::GlobalVariable;
}

bool isRegister(const Symbol* symbol) {
  return symbol->typeModifier == TypeModifier::MethodArgument ||
         symbol->typeModifier == TypeModifier::Predefined;
}

/// Whether the step names a register of the frame that a direct function has no cell of.
bool namesFrameRegister(const Step& step, uint32_t arguments) {
  const auto outside = [arguments](const Symbol* symbol) {
    if (!symbol || !isRegister(symbol)) return false;
    const auto& name = static_cast<const ThreadSymbol&>(*symbol);
    switch (name.registerNumber) {
      case Register::Argument:
        return name.argumentIndex >= arguments;
      case Register::Argc:
      case Register::Argv:
      case Register::ThisMethod:
        return true;
      default:
        return false;
    }
  };
  return outside(step.destination) || std::ranges::any_of(step.sources, outside);
}

bool isJump(StepKind kind) {
  return kind == StepKind::Jump || kind == StepKind::JumpIfZero || kind == StepKind::JumpIfNotZero ||
         kind == StepKind::NextMember;
}

}  // namespace

const char* CppCodeWriter::plainTypeOfKind(uint32_t tag) { return plainTypeOf(tag); }

std::vector<uint32_t> CppCodeWriter::directArgumentKinds(const Scope& method, const Steps& body,
                                                         uint32_t arguments) {
  std::vector<uint32_t> kinds(arguments, ZEM_NIL);
  for (const Symbol* symbol : method.symbols) {
    if (symbol->typeModifier != TypeModifier::MethodArgument) continue;
    const auto& name = static_cast<const ThreadSymbol&>(*symbol);
    if (name.registerNumber != Register::Argument || name.argumentIndex >= arguments) continue;
    const uint32_t tag = tagOf(symbol->declaredType);
    if (isStaticNumber(symbol->declaredType) && plainTypeOf(tag) &&
        !changesArgument(body, name.argumentIndex))
      kinds[name.argumentIndex] = tag;
  }
  return kinds;
}

bool CppCodeWriter::changesArgument(const Steps& body, uint32_t index) {
  const auto names = [index](const Symbol* symbol) {
    if (!symbol || symbol->typeModifier != TypeModifier::MethodArgument) return false;
    const auto& name = static_cast<const ThreadSymbol&>(*symbol);
    return name.registerNumber == Register::Argument && name.argumentIndex == index;
  };
  return std::ranges::any_of(body, [&](const Step& step) {
    const bool reaches = step.kind == StepKind::Subscript || step.kind == StepKind::ResetIterator;
    return names(step.destination) || (reaches && names(step.sources[0]));
  });
}

uint32_t CppCodeWriter::exactTag(const Symbol* symbol) const {
  if (!symbol) return ZEM_NIL;
  if (const auto inferred = inferredKinds_.find(symbol); inferred != inferredKinds_.end())
    return inferred->second;
  return symbol->holdsExactNumber() ? tagOf(symbol->declaredType) : ZEM_NIL;
}

const char* CppCodeWriter::plainType(const Symbol& symbol) const {
  return isVariableOrTemporary(symbol) ? plainTypeOf(exactTag(&symbol)) : nullptr;
}

uint32_t CppCodeWriter::exactKind(const Step& step) const {
  const Symbol* first = step.sources.empty() ? nullptr : step.sources[0];
  const uint32_t kind = exactTag(first);
  if (kind != ZEM_INT32 && kind != ZEM_INT64) return ZEM_NIL;
  for (const Symbol* source : step.sources) {
    if (exactTag(source) != kind) return ZEM_NIL;
  }
  return kind;
}

bool CppCodeWriter::holdsExactly(const Symbol* symbol, uint32_t kind) const {
  return symbol && exactTag(symbol) == kind;
}

// A temporary of no declared kind that code stores a number of one plain kind into, once, and reads only
// after that store and before the next place where the code may be entered, holds that kind wherever it is
// read. So do the arguments that calls are given. Letting go of it after that changes nothing that code can
// see.
void CppCodeWriter::inferKinds(const Steps& body, const std::set<const Symbol*>& cells, bool inFunction) {
  inferredKinds_.clear();
  struct Use {
    size_t stores = 0;
    size_t otherWrites = 0;  ///< but the store and letting go
    size_t segment = 0;      ///< of the store, counted as findSliceLocals counts
    uint32_t kind = ZEM_NIL;
    bool readAstray = false;  ///< before the store or in another segment
  };
  std::map<const Symbol*, Use> uses;
  size_t segment = 0;
  for (const Step& step : body) {
    if (step.kind == StepKind::Boundary) ++segment;
    for (const Symbol* source : step.sources) {
      Use& use = uses[source];
      use.readAstray |= use.stores == 0 || use.segment != segment;
    }
    if (step.destination) {
      Use& use = uses[step.destination];
      if (step.kind == StepKind::Operation && step.opcode == Opcode::Store) {
        ++use.stores;
        use.segment = segment;
        use.kind = plainTypeOf(exactTag(step.sources[0])) ? exactTag(step.sources[0]) : ZEM_NIL;
      } else if (step.kind != StepKind::Initialize || step.type != ZEM_NIL) {
        ++use.otherWrites;
      }
    }
    if (step.kind == StepKind::CallFunction || step.kind == StepKind::CallMethod ||
        step.kind == StepKind::Send) {
      ++segment;
    }
  }
  for (const auto& [symbol, use] : uses) {
    const bool local = inFunction || (sliceLocals_.contains(symbol) && !gatheredArguments_.contains(symbol));
    if (local && !cells.contains(symbol) && use.stores == 1 && use.otherWrites == 0 && !use.readAstray &&
        use.kind != ZEM_NIL && isVariableOrTemporary(*symbol) && tagOf(symbol->declaredType) == ZEM_ANY) {
      inferredKinds_[symbol] = use.kind;
    }
  }
}

// A cell that code subscripts or iterates over, or that a call writes, stays a value cell, since what the
// code keeps of it must outlive the operation.
void CppCodeWriter::findPlainNumbers(const Steps& body, bool inFunction) {
  std::set<const Symbol*> cells;
  for (const Step& step : body) {
    if (step.kind == StepKind::Subscript || step.kind == StepKind::ResetIterator ||
        step.kind == StepKind::NextMember) {
      cells.insert(step.sources.begin(), step.sources.end());
    }
    if (step.kind == StepKind::CallFunction || step.kind == StepKind::NextMember)
      cells.insert(step.destination);
  }
  inferKinds(body, cells, inFunction);
  plainNumbers_.clear();
  kept_.clear();
  const auto consider = [&](const Symbol* symbol) {
    if (!symbol || cells.contains(symbol) || plainType(*symbol) == nullptr) return;
    // A function block's frame is a C++ local of its function. A resumable method's is seen only by its
    // slices, and so a slice may keep a number of it in a C++ local too, which it gives back to the cell
    // before it returns.
    const bool keeps = !inFunction && !direct_ && !sliceLocals_.contains(symbol);
    if (inFunction || keeps || (sliceLocals_.contains(symbol) && !gatheredArguments_.contains(symbol))) {
      if (plainNumbers_.insert(symbol).second && keeps) kept_.push_back(symbol);
    }
  };
  for (const Step& step : body) {
    consider(step.destination);
    for (const Symbol* source : step.sources) consider(source);
  }
}

bool CppCodeWriter::canRunDirectly(const Steps& body, uint32_t arguments) {
  if (arguments > kDirectArguments) return false;
  return std::ranges::none_of(body, [arguments](const Step& step) {
    return step.kind == StepKind::Send || step.kind == StepKind::CallFunction ||
           namesFrameRegister(step, arguments);
  });
}

void CppCodeWriter::writeDirectBody(const Steps& body, const Direct& direct) {
  direct_ = &direct;
  writeBody(body, false, "0");
  direct_ = nullptr;
}

void CppCodeWriter::writeBody(const Steps& body, bool inFunction, const std::string& position) {
  inFunction_ = inFunction;
  targets_.clear();
  lastLine_.clear();
  bool startsAtZero = false;
  resumePoints_.clear();
  for (const Step& step : body) {
    if (isJump(step.kind)) targets_.insert(step.boundary);
    // A function block runs to its end in one go, so nothing resumes after its calls.
    if (step.kind == StepKind::CallFunction && !inFunction) resumePoints_.insert(step.boundary);
    if (step.kind == StepKind::Boundary && step.boundary->codePosition == 0) {
      startsAtZero = true;
      resumePoints_.insert(step.boundary);
    }
  }
  findSliceLocals(body);
  findPlainNumbers(body, inFunction);
  gatheredKinds_.clear();
  namesGlobals_ = false;
  subscripts_ = false;
  for (const Step& step : body) {
    for (const Symbol* source : step.sources) namesGlobals_ |= isGlobalVariable(source);
    namesGlobals_ |= isGlobalVariable(step.destination);
    subscripts_ |= step.kind == StepKind::Subscript;
  }
  // The numbers that the slice keeps, as the cells hold them when it begins.
  for (const Symbol* symbol : kept_) {
    out_ << '\t' << plainType(*symbol) << " k" << names_.variable(*symbol) << " = (" << names_.cell(*symbol)
         << ").payloadAs<" << plainType(*symbol) << ">();\n";
  }
  out_ << "\nswitch (" << position << ") {\n";
  if (!startsAtZero) out_ << "case 0:;\n";
  segment_ = 0;
  openSegment();
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i].kind == StepKind::Boundary) {
      closeSegment();
      ++segment_;
    }
    if (i + 1 < body.size() && writeComparisonJump(body[i], body[i + 1])) {
      ++i;
    } else {
      writeStep(body[i]);
    }
    if (body[i].kind == StepKind::Boundary) openSegment();
    if (body[i].kind == StepKind::CallFunction) {
      closeSegment();
      ++segment_;
      openSegment();
    }
    // The thread keeps the name; a method that this one calls notes its own, and the call this one's again.
    if (i == 0 && !inFunction && body[0].location) {
      out_ << "\tslice.file(" << quoted(body[0].location->fileName) << ");\n";
    }
  }
  closeSegment();
}

// Each temporary that lives in a C++ local is declared in a block of the segment that uses it, so that a
// slice makes only the locals of the code it runs. Every label stands between two such blocks.
void CppCodeWriter::openSegment() {
  out_ << "\t{\n";
  segmentOpen_ = true;
  const auto declared = sliceLocalsBySegment_.find(segment_);
  if (declared == sliceLocalsBySegment_.end()) return;
  for (const Symbol* temporary : declared->second) {
    if (gatheredArguments_.contains(temporary)) {
      out_ << "\tZEMnativeArguments " << names_.variable(*temporary) << ";\n";
      continue;
    }
    // Each holds its kind from the start, as the frame's cells do. A cell of a plain number owns nothing
    // at its end, which the C++ compiler sees in a loop; any other has its end tested here.
    const std::string name = names_.variable(*temporary);
    const uint32_t tag = tagOf(temporary->declaredType);
    if (plainNumbers_.contains(temporary)) {
      out_ << '\t' << plainType(*temporary) << ' ' << name << " = 0;\n\t(void)" << name << ";\n";
      continue;
    }
    if (direct_ && temporary->holdsExactNumber() && kSelfContainedKinds.contains(tag)) {
      out_ << "\tZEMnumberCell " << name << "_(" << tag << ");\n\tZEMtype &" << name << " = " << name
           << "_.cell;\n\t(void)" << name << ";\n";
      continue;
    }
    if (isStaticNumber(temporary->declaredType)) {
      out_ << "\tZEMtype " << name
           << (kSelfContainedKinds.contains(tag) ? " = ZEMnativeZero(" : " = ZEMtype::ofType(") << tag
           << ");\n";
      continue;
    }
    out_ << "\tZEMlocalCell " << name << "_;\n\tZEMtype &" << name << " = " << name << "_.cell;\n\t(void)"
         << name << ";\n";
  }
}

void CppCodeWriter::closeSegment() {
  if (segmentOpen_) out_ << "\t}\n";
  segmentOpen_ = false;
}

// A temporary that is written and then read between two places where the code may be entered, and by
// no call, need not outlive the slice: it is a C++ local, which the C++ compiler can keep in a register.
void CppCodeWriter::findSliceLocals(const Steps& body) {
  struct Use {
    size_t segment;
    bool local = true;
  };
  std::map<const Symbol*, Use> uses;
  uses_.clear();
  size_t segment = 0;
  for (const Step& step : body) {
    if (step.kind == StepKind::Boundary) ++segment;
    if (step.destination) {
      ++uses_[step.destination];
      // A compound assignment reads its destination first.
      const bool reads = step.kind == StepKind::Operation && isCompoundAssignment(step.opcode);
      const auto [use, isNew] = uses.try_emplace(step.destination, Use{segment, !reads});
      const bool callWrites = step.kind == StepKind::CallFunction;
      if (use->second.segment != segment || callWrites) use->second.local = false;
    }
    for (const Symbol* source : step.sources) {
      ++uses_[source];
      const auto [use, isNew] = uses.try_emplace(source, Use{segment, false});
      if (use->second.segment != segment) use->second.local = false;
    }
    if (step.kind == StepKind::CallFunction || step.kind == StepKind::CallMethod ||
        step.kind == StepKind::Send) {
      ++segment;
    }
  }
  sliceLocals_.clear();
  sliceLocalsBySegment_.clear();
  for (const auto& [symbol, use] : uses) {
    if (!use.local || !dynamic_cast<const TemporarySymbol*>(symbol)) continue;
    sliceLocals_.insert(symbol);
    sliceLocalsBySegment_[use.segment].push_back(symbol);
  }
  findGatheredArguments(body);
}

// A set in a C++ local that is only ever started, added to and called with is a ZEMnativeArguments.
void CppCodeWriter::findGatheredArguments(const Steps& body) {
  const auto carriesArguments = [](const Step& step, const Symbol* set) {
    const auto count = std::count(step.sources.begin(), step.sources.end(), set);
    if (step.kind == StepKind::Initialize)
      return step.destination == set && count == 0 && step.type == ZEM_SET;
    if (step.kind == StepKind::Operation) {
      return step.destination == set && count == 0 && step.opcode == Opcode::LogicalOrEquals;
    }
    return step.kind == StepKind::CallMethod && step.destination != set && count == 1 &&
           step.sources[1] == set;
  };
  gatheredArguments_.clear();
  for (const Symbol* symbol : sliceLocals_) {
    if (tagOf(symbol->declaredType) == ZEM_SET) gatheredArguments_.insert(symbol);
  }
  for (const Step& step : body) {
    for (const Symbol* source : step.sources) {
      if (gatheredArguments_.contains(source) && !carriesArguments(step, source))
        gatheredArguments_.erase(source);
    }
    if (gatheredArguments_.contains(step.destination) && !carriesArguments(step, step.destination)) {
      gatheredArguments_.erase(step.destination);
    }
  }
}

std::string CppCodeWriter::exactComparison(const Step& step, uint32_t kind) {
  std::string right = payload(step.sources[1], kind);
  // A variable compared with itself goes through a cast, or the C++ compiler warns that the comparison
  // always has one result, and a module built with warnings as errors fails.
  if (step.sources[1] == step.sources[0] && plainTypeOf(kind) != nullptr) {
    right = std::string("static_cast<") + plainTypeOf(kind) + ">(" + right + ")";
  }
  return payload(step.sources[0], kind) + " " + cppOperator(step.opcode) + " " + right;
}

bool CppCodeWriter::writeComparisonJump(const Step& step, const Step& jump) {
  const bool jumps = jump.kind == StepKind::JumpIfZero || jump.kind == StepKind::JumpIfNotZero;
  if (step.kind != StepKind::Operation || !isComparison(step.opcode) || !jumps ||
      jump.sources[0] != step.destination || !sliceLocals_.contains(step.destination) ||
      uses_[step.destination] != 2) {
    return false;
  }
  lockGlobalsFor(step);
  const uint32_t kind = exactKind(step);
  const std::string test = kind != ZEM_NIL
                               ? exactComparison(step, kind)
                               : std::string("orbel::compare<orbel::Relation::") + relationOf(step.opcode) +
                                     ">(" + cell(step.sources[0]) + ", " + cell(step.sources[1]) + ")";
  out_ << "\tif (" << (jump.kind == StepKind::JumpIfZero ? "!" : "") << "(" << test << ")) goto "
       << label(jump.boundary) << ";\n";
  return true;
}

std::string CppCodeWriter::plainName(const Symbol* symbol) {
  if (sliceLocals_.contains(symbol)) return "(" + names_.variable(*symbol) + ")";
  if (std::ranges::find(kept_, symbol) != kept_.end()) return "(k" + names_.variable(*symbol) + ")";
  return "(" + names_.cell(*symbol) + ")";
}

std::string CppCodeWriter::keeping(const char* before, const char* after) {
  std::string text;
  for (const Symbol* symbol : kept_)
    text +=
        before + ("ZEMkeepNumber(" + names_.cell(*symbol) + ", k" + names_.variable(*symbol) + ")") + after;
  return text;
}

std::string CppCodeWriter::keptCells() { return keeping("\t", ";\n"); }

std::string CppCodeWriter::failure() {
  if (inFunction_) return "-1";
  return kept_.empty() ? "slice.fail()" : "(" + keeping("", ", ") + "slice.fail())";
}

std::string CppCodeWriter::place(const Symbol* symbol) {
  if (symbol && plainNumbers_.contains(symbol))
    return "ZEMnumberPlace<" + std::string(plainType(*symbol)) + ">" + plainName(symbol) + ".cell()";
  return cell(symbol);
}

std::string CppCodeWriter::cell(const Symbol* symbol) {
  if (plainNumbers_.contains(symbol)) return "ZEMtype" + plainName(symbol);
  if (sliceLocals_.contains(symbol)) return "(" + names_.variable(*symbol) + ")";
  if (direct_ && isRegister(symbol)) {
    // A direct function holds its own arguments, and its region the result of the latest call.
    const auto& name = static_cast<const ThreadSymbol&>(*symbol);
    if (name.registerNumber == Register::Argument) {
      // An argument that the function takes as a C++ number is read as a value of its kind.
      const bool plain = direct_->kinds[name.argumentIndex] != ZEM_NIL;
      return (plain ? "ZEMtype(a" : "(a") + std::to_string(name.argumentIndex) + ")";
    }
    if (name.registerNumber == Register::ReplyResult) return "(region.result)";
  }
  return "(" + names_.cell(*symbol) + ")";
}

std::string CppCodeWriter::payload(const Symbol* symbol, uint32_t kind) {
  if (symbol->typeModifier == TypeModifier::Constant) {
    const ZEMtype& value = constantAt(static_cast<const ConstSymbol*>(symbol)->tableSubscript);
    return kind == ZEM_INT32 ? "static_cast<int32_t>(" + std::to_string(value.value.ui) + "U)"
                             : "static_cast<int64_t>(" + std::to_string(value.value.ui64) + "ULL)";
  }
  if (plainNumbers_.contains(symbol)) return plainName(symbol);
  return cell(symbol) + (kind == ZEM_INT32 ? ".value.i" : ".value.i64");
}

std::string CppCodeWriter::readOnly(const Symbol* symbol) {
  return symbol && symbol->declaredType == kReadOnlyPointer ? "true" : "false";
}

void CppCodeWriter::writeFailureTest(const std::string& condition) {
  out_ << "\tif (!(" << condition << ")) return " << failure() << ";\n";
}

void CppCodeWriter::lockGlobalsFor(const Step& step) {
  bool namesGlobal = step.destination && step.destination->typeModifier == TypeModifier::GlobalVariable;
  for (const Symbol* source : step.sources)
    namesGlobal |= source->typeModifier == TypeModifier::GlobalVariable;
  if (namesGlobal) out_ << "\tslice.lockGlobals();\n";
}

void CppCodeWriter::writeStep(const Step& step) {
  lockGlobalsFor(step);
  const std::string line = std::to_string(step.location ? step.location->lineNumber : 0);
  switch (step.kind) {
    case StepKind::Boundary:
      // The C++ compiler and debuggers then name the place in the source.
      if (step.location && step.location->lineNumber > 0) {
        out_ << "#line " << line << ' ' << quoted(step.location->fileName) << '\n';
      }
      if (targets_.contains(step.boundary))
        out_ << label(step.boundary) << ":\t// " << step.boundary->comment << '\n';
      // Only where a slice may begin: a loop whose top is no case stays in registers.
      if (resumePoints_.contains(step.boundary)) out_ << "case " << step.boundary->codePosition << ":;\n";
      [[fallthrough]];
    case StepKind::NoteLine:
      // Only an error or a call can show the line, so one note serves until the line changes.
      if (line != lastLine_ || step.kind == StepKind::Boundary) out_ << "\tslice.line(" << line << ");\n";
      lastLine_ = line;
      return;
    case StepKind::NoteFile:
      out_ << "\tslice.file(" << quoted(step.location->fileName) << ");\n";
      return;
    case StepKind::NoteModified:
      out_ << "\tslice.modified();\n";
      return;
    case StepKind::Jump:
      out_ << "\tgoto " << label(step.boundary) << ";\n";
      return;
    case StepKind::JumpIfZero:
    case StepKind::JumpIfNotZero:
      if (holdsExactly(step.sources[0], ZEM_INT32)) {
        out_ << "\tif (" << payload(step.sources[0], ZEM_INT32)
             << (step.kind == StepKind::JumpIfZero ? " == " : " != ") << "0) goto " << label(step.boundary)
             << ";\n";
        return;
      }
      out_ << "\tif (" << (step.kind == StepKind::JumpIfZero ? "!" : "") << cell(step.sources[0])
           << ".isTrue()) goto " << label(step.boundary) << ";\n";
      return;
    case StepKind::ResetIterator:
      writeFailureTest(cell(step.sources[0]) + ".type == ZEM_SET || slice.checkType(" +
                       cell(step.sources[0]) + ", ZEM_SET)");
      writeFailureTest("slice.resetIterator(" + cell(step.sources[0]) + ")");
      return;
    case StepKind::NextMember:
      out_ << "\tswitch (slice.nextMember(" << place(step.destination) << ", " << cell(step.sources[0])
           << ", " << readOnly(step.destination) << ")) {\n\t\tcase 0: break;\n\t\tcase 1: goto "
           << label(step.boundary) << ";\n\t\tdefault: return " << failure() << ";\n\t}\n";
      return;
    case StepKind::CheckType:
      writeFailureTest(cell(step.sources[0]) + ".type == " + std::to_string(step.type) +
                       "U || slice.checkType(" + cell(step.sources[0]) + ", " + std::to_string(step.type) +
                       "U)");
      return;
    case StepKind::Initialize:
      if (gatheredArguments_.contains(step.destination)) {
        out_ << '\t' << cell(step.destination) << ".start();\n";
        gatheredKinds_[step.destination].clear();
        return;
      }
      if (plainNumbers_.contains(step.destination) && exactTag(step.destination) == step.type) {
        out_ << '\t' << plainName(step.destination) << " = 0;\n";
        return;
      }
      // A number whose kind is inferred is let go of only once it is read for the last time.
      if (inferredKinds_.contains(step.destination) && step.type == ZEM_NIL) return;
      if (kSelfContainedKinds.contains(step.type)) {
        out_ << '\t' << place(step.destination) << ".replace(ZEMnativeZero(" << step.type << "));\n";
        return;
      }
      out_ << '\t' << place(step.destination) << ".initializeAsType(" << step.type << ");\n";
      return;
    case StepKind::Convert:
      // An int32 into a cell that holds int32 for certain is only copied.
      if (plainNumbers_.contains(step.destination) && plainNumbers_.contains(step.sources[0]) &&
          exactTag(step.sources[0]) == step.type && exactTag(step.destination) == step.type) {
        out_ << '\t' << plainName(step.destination) << " = " << plainName(step.sources[0]) << ";\n";
        return;
      }
      if (step.type == ZEM_INT32 && holdsExactly(step.destination, ZEM_INT32)) {
        const std::string into = plainNumbers_.contains(step.destination)
                                     ? plainName(step.destination) + " = "
                                     : cell(step.destination) + ".value.ui64 = static_cast<uint32_t>";
        out_ << "\tif (" << cell(step.sources[0]) << ".type == " << ZEM_INT32 << "U) " << into << "("
             << cell(step.sources[0]) << ".value.i);\n\telse ";
        out_ << "if (!(slice.convert(" << place(step.destination) << ", " << step.type << "U, "
             << cell(step.sources[0]) << "))) return " << failure() << ";\n";
        return;
      }
      writeFailureTest("slice.convert(" + place(step.destination) + ", " + std::to_string(step.type) + "U, " +
                       cell(step.sources[0]) + ")");
      return;
    case StepKind::Operation:
      return writeOperation(step);
    case StepKind::Subscript:
      writeFailureTest("slice.subscript(" + place(step.destination) + ", " + cell(step.sources[0]) + ", " +
                       cell(step.sources[1]) + ", " +
                       (step.opcode == Opcode::ElementRefForWrite ? "true" : "false") + ", " +
                       readOnly(step.sources[0]) + ")");
      return;
    case StepKind::CallFunction:
      return writeCall(step);
    case StepKind::CallMethod:
    case StepKind::Send:
      if (inFunction_) {
        reportParseError("a function block can neither call a method nor send", *step.location);
        return;
      }
      if (direct_) {
        writeDirectCall(step);
      } else if (step.kind == StepKind::CallMethod) {
        out_ << keptCells() << "\treturn slice.callMethod(" << step.resumePosition << ", "
             << cell(step.sources[0]) << ", " << cell(step.sources[1]) << ");\n";
      } else {
        out_ << keptCells() << "\treturn slice.send(" << step.resumePosition << ", "
             << (step.opcode == Opcode::SendAndWait ? "true" : "false");
        for (size_t i = 0; i < 4; ++i) out_ << ", " << cell(step.sources[i]);
        out_ << ");\n";
      }
      closeSegment();
      ++segment_;
      // A direct function never resumes at the call, so its segment has no case of its own.
      if (!direct_) out_ << "case " << step.resumePosition << ":;\n";
      openSegment();
      lastLine_.clear();  // the called method has noted lines of its own
      return;
    case StepKind::Return:
      if (direct_) {
        out_ << "\tregion.answer(" << cell(step.sources[0]) << ");\n";
        writeRelease();
        out_ << "\treturn ZEMdirectRegion::kReturned;\n";
      } else if (inFunction_) {
        out_ << "\t__result = " << cell(step.sources[0]) << ";\n\treturn 0;\n";
      } else {
        out_ << keptCells() << "\treturn slice.returnValue(" << cell(step.sources[0]) << ");\n";
      }
      return;
    case StepKind::Exit:
      if (direct_) {
        writeRelease();
        out_ << "\treturn ZEMdirectRegion::kExited;\n";
        return;
      }
      out_ << (inFunction_ ? "\treturn 0;\n" : keptCells() + "\treturn slice.exitMethod();\n");
      return;
  }
}

void CppCodeWriter::writeOperation(const Step& step) {
  if (gatheredArguments_.contains(step.destination)) {
    writeFailureTest(cell(step.destination) + ".add(slice, " + cell(step.sources[0]) + ")");
    // A plain number is held as it is, beside the others, and is never a set.
    std::vector<uint32_t>& kinds = gatheredKinds_[step.destination];
    kinds.push_back(kinds.size() < kDirectArguments && plainTypeOf(exactTag(step.sources[0]))
                        ? exactTag(step.sources[0])
                        : ZEM_NIL);
    return;
  }
  if (writeExactOperation(step)) return;
  const std::string destination = place(step.destination);
  const std::string first = cell(step.sources[0]);
  const std::string flag = readOnly(step.destination);
  if (step.opcode == Opcode::Store) {
    // A number that owns nothing needs no test of its own kind.
    const bool plain =
        kSelfContainedKinds.contains(exactTag(step.sources[0])) && exactTag(step.sources[0]) != ZEM_NIL;
    writeFailureTest((plain ? "ZEMnativeStoreNumber(slice, " : "ZEMnativeStore(slice, ") + destination +
                     ", " + first + ", " + flag + ")");
  } else if (step.opcode == Opcode::LogicalNot) {
    out_ << '\t' << destination << ".replace(int32_t{!" << first << ".isTrue()});\n";
  } else if (step.opcode == Opcode::UMinus) {
    out_ << "\tslice.negate(" << destination << ", " << first << ");\n";
  } else if (isCompoundAssignment(step.opcode)) {
    writeFailureTest(std::string("ZEMnativeCompound<orbel::Operation::") + operationOf(step.opcode) +
                     ">(slice, " + destination + ", " + first + ", " + flag + ")");
  } else if (isComparison(step.opcode)) {
    out_ << "\tZEMnativeCompare<orbel::Relation::" << relationOf(step.opcode) << ">(" << destination << ", "
         << first << ", " << cell(step.sources[1]) << ");\n";
  } else {
    writeFailureTest(std::string("ZEMnativeBinary<orbel::Operation::") + operationOf(step.opcode) +
                     ">(slice, " + destination + ", " + first + ", " + cell(step.sources[1]) + ", " + flag +
                     ")");
  }
}

bool CppCodeWriter::writeExactOperation(const Step& step) {
  const uint32_t kind = exactKind(step);
  if (kind == ZEM_NIL) return false;
  const Symbol* destination = step.destination;
  const bool compound = isCompoundAssignment(step.opcode);
  if (isComparison(step.opcode)) {
    if (!holdsExactly(destination, ZEM_INT32)) return false;
    out_ << '\t' << payload(destination, ZEM_INT32) << " = " << exactComparison(step, kind) << ";\n";
    return true;
  }
  if (!holdsExactly(destination, kind)) return false;
  const std::string width = kind == ZEM_INT32 ? "int32_t" : "int64_t";
  const std::string store = payload(destination, kind) + " = r;";
  if (step.opcode == Opcode::Store) {
    // One width for every access to a cell, which lets the C++ compiler keep it in a register.
    out_ << '\t' << payload(destination, kind) << " = " << payload(step.sources[0], kind) << ";\n";
    return true;
  }
  if (step.opcode == Opcode::LogicalNot || step.opcode == Opcode::UMinus) return false;
  const std::string left = compound ? payload(destination, kind) : payload(step.sources[0], kind);
  const std::string right = payload(step.sources[compound ? 0 : 1], kind);
  // A zero divisor takes the slow path, which reports it as the operators do.
  const std::string slow = compound
                               ? "slice.compound(orbel::Operation::" + std::string(operationOf(step.opcode)) +
                                     ", " + place(destination) + ", " + cell(step.sources[0]) + ", false)"
                               : "slice.binary(orbel::Operation::" + std::string(operationOf(step.opcode)) +
                                     ", " + place(destination) + ", " + cell(step.sources[0]) + ", " +
                                     cell(step.sources[1]) + ", false)";
  out_ << "\t{\n\t\t" << width
       << " r;\n\t\tif (ZEMnativeCalculate<orbel::Operation::" << operationOf(step.opcode) << ">(r, " << left
       << ", " << right << ")) " << store << "\n\t\telse if (!" << slow << ") return " << failure()
       << ";\n\t}\n";
  return true;
}

// A call from a direct function goes straight to the direct function of the method of its own class that the
// name gives, where the header says that there is one and the region finds it to be what the general path
// would call. Any other call gives the thread back the frames of the direct functions that it runs in, and
// is made through the general path.
void CppCodeWriter::writeDirectCall(const Step& step) {
  const std::string name = cell(step.sources[0]);
  const std::string arguments = cell(step.sources[1]);
  const Symbol* method = step.sources[0];
  std::string key;
  if (method->typeModifier == TypeModifier::Constant && gatheredArguments_.contains(step.sources[1])) {
    const ZEMtype& value = constantAt(static_cast<const ConstSymbol*>(method)->tableSubscript);
    if (value.isString()) key = direct_->classKey + "_" + mangle(value.asString().view());
  }
  // Arguments whose kinds the code knows need no look at them for the proof.
  std::string count = arguments + ".count()";
  std::string kinds = "ZEMdirectKinds(" + arguments + ")";
  const auto known = gatheredKinds_.find(step.sources[1]);
  if (known != gatheredKinds_.end() && std::ranges::find(known->second, ZEM_NIL) == known->second.end()) {
    count = std::to_string(known->second.size()) + "U";
    kinds = "0U";
    for (size_t i = 0; i < known->second.size(); ++i)
      kinds = "ZEMdirectKindAdded(" + kinds + ", " + std::to_string(i) + ", " +
              std::to_string(known->second[i]) + ")";
  }
  writeRelease();
  out_ << "\t{\n";
  if (!key.empty()) {
    // The kinds must also be those in which the direct function takes its arguments.
    out_ << "#ifdef QAL2_DIRECT_" << key
         << "\n\t\tstatic ZEMdirectSite site;\n\t\tconst uint32_t kinds = " << kinds
         << ";\n\t\tconst ZEMdirectProof *const proof = " << count << " == QAL2_DIRECT_ARGUMENTS_" << key
         << " && QAL2_DIRECT_TAKES_" << key << "(kinds) ? region.enter(site, kinds, QAL2_RESUMABLE_" << key
         << ", " << name << ") : nullptr;\n"
         << "\t\tif (proof != nullptr) {\n\t\t\tint status;\n\t\t\t{\n\t\t\t\tconst ZEMdirectCall "
            "call(region);\n"
         << "\t\t\t\tstatus = QAL2_DIRECT_" << key << "(region, proof, " << arguments << ");\n\t\t\t}\n"
         << "\t\t\tif (status == ZEMdirectRegion::kUnwound) {\n";
    writeSuspension(step.resumePosition);
    out_ << "\t\t\t\treturn status;\n\t\t\t}\n\t\t\tif (status < 0) return status;\n"
         << "\t\t\tregion.resume(entry);\n\t\t} else\n#endif\n";
  }
  out_ << "\t\t{\n";
  // The suspension moves the frame and the arguments out of this function, so a name or a set held there is
  // taken first; gathered arguments and constants lie elsewhere.
  std::string calledName = name;
  std::string calledArguments = arguments;
  if (method->typeModifier != TypeModifier::Constant) {
    out_ << "\t\t\tconst ZEMtype calledName = " << name << ".target();\n";
    calledName = "calledName";
  }
  if (!gatheredArguments_.contains(step.sources[1])) {
    out_ << "\t\t\tconst ZEMtype calledArguments = " << arguments << ".target();\n";
    calledArguments = "calledArguments";
  }
  writeSuspension(step.resumePosition);
  out_ << "\t\t\treturn region.callGenerally(" << calledName << ", " << calledArguments << ");\n\t\t}\n\t}\n";
}

// Only a global or a subscript leaves the slice something to let go of or to raise.
void CppCodeWriter::writeRelease() {
  if (namesGlobals_ || subscripts_) out_ << "\tslice.release();\n";
}

void CppCodeWriter::writeSuspension(uint32_t position) {
  std::string cells;
  std::string made;
  for (uint32_t i = 0; i < direct_->arguments; ++i) {
    const std::string index = std::to_string(i);
    // The frame holds a value of an argument that the function took as a number.
    if (direct_->kinds[i] != ZEM_NIL) made += "\t\t\t\tZEMtype held" + index + "(a" + index + ");\n";
    cells += (i ? ", &" : "&") + std::string(direct_->kinds[i] != ZEM_NIL ? "held" : "a") + index;
  }
  out_ << "\t\t\t{\n" << made;
  if (!cells.empty()) out_ << "\t\t\t\tZEMtype *const arguments[] = {" << cells << "};\n";
  out_ << "\t\t\t\tif (void *storage = region.suspend(entry, " << position << ", "
       << (cells.empty() ? "nullptr" : "arguments") << ", " << direct_->arguments
       << "))\n\t\t\t\t\t*static_cast<" << direct_->frame << " *>(storage) = std::move(frame);\n\t\t\t}\n";
}

void CppCodeWriter::writeCall(const Step& step) {
  const FunctionSymbol& function = *step.function;
  const std::string name = function.body ? names_.functionBlock(function) : function.name;
  // A function block takes the slice that it runs within.
  std::string call = name + (function.body ? "(slice, " : "(thread, ") + cell(step.destination);
  // An argument may point into the globals, which other threads may change once they are let go of: the
  // function then gets copies, taken while they are held.
  std::string copies;
  for (size_t i = 0; i < step.sources.size(); ++i) {
    const std::string argument = cell(step.sources[i]) + ".target()";
    if (!namesGlobals_) {
      call += ", " + argument;
      continue;
    }
    copies += "\t\tconst ZEMtype argument" + std::to_string(i) + " = " + argument + ";\n";
    call += ", argument" + std::to_string(i);
  }
  call += ")";
  const bool block = !copies.empty();
  if (block) out_ << "\t{\n" << copies;
  // The function called may take the globals itself.
  out_ << "\tslice.callOut();\n";
  if (inFunction_) {
    out_ << "\tif (slice.afterCallInFunction(" << call << ", " << quoted(function.name)
         << ") != 0) return -1;\n";
  } else {
    // The interpreter ends the slice at every call, and so does this code, so that threads take turns alike.
    out_ << keptCells() << "\treturn slice.afterCall(" << call << ", " << step.boundary->codePosition
         << ");\n";
  }
  if (block) out_ << "\t}\n";
}

}  // namespace orbel
