#include "compiler/tree/calls.h"

#include <algorithm>

#include "compiler/diagnostics.h"
#include "compiler/settings.h"
#include "compiler/symbols/Scope.h"
#include "compiler/tree/Lowering.h"
#include "compiler/tree/jumps.h"
#include "compiler/tree/type_check.h"
#include "types/operators/type_conversion.h"

using namespace orbel;

namespace {

/// A function block has no frame of the thread's in which it could be resumed.
void requireMethod(const char* statement) {
  if (!currentMethodScope) reportParseError(std::string(statement) + " outside a method");
}

}  // namespace

std::vector<exprNode*> flattenArguments(exprNode* argumentTree) {
  std::vector<exprNode*> reversed;
  exprNode* node = argumentTree;
  for (; node && node->opCode == kArgumentPair; node = node->leftOperand())
    reversed.push_back(node->rightOperand());
  if (node) reversed.push_back(node);
  return {reversed.rbegin(), reversed.rend()};
}

exprList::exprList(exprNode* argumentTree, bool asSet)
    : exprNode(kExpressionList), arguments(flattenArguments(argumentTree)) {
  hasEffects = argumentTree && argumentTree->hasEffects;
  if (asSet) makeArgumentSet();
}

void exprList::makeArgumentSet() {
  asSet = true;
  valueType = ZEM_SET;
  yieldTemporary(valueType);
}

void exprList::numberOtherParts(int32_t& counter) {
  for (exprNode* argument : arguments) argument->numberCodePositions(counter);
}

void exprList::lower(Lowering& code) {
  if (asSet) code.initialize(symbol, ZEM_SET);
  for (exprNode* argument : arguments) {
    code.walk(argument);
    if (asSet) code.operate(Opcode::LogicalOrEquals, symbol, argument->symbol);
  }
}

functionCall::functionCall(FunctionSymbol* function, exprList* argumentList)
    : exprNode(kFunctionCall),
      argumentList(argumentList),
      functionSymbol(function),
      end_(newNode<blockBoundary>(nullptr, "end of function call", argumentList)) {
  ++function->timesCalled;
  if (function->varArgs) argumentList->makeArgumentSet();
  hasEffects = true;
  valueType = function->returnType;

  TemporarySymbol* const resultCell = makeTemporary(currentScope, valueType);
  resultCell->storageType = ZEM_ANY;
  resultCell->takesFunctionResult = true;
  symbol = resultCell;
}

void functionCall::numberOtherParts(int32_t& counter) {
  argumentList->numberCodePositions(counter);
  end_->numberCodePositions(counter);
}

void functionCall::checkArguments() const {
  const auto& parameters = functionSymbol->arguments;
  const auto& arguments = argumentList->arguments;
  for (size_t i = 0; i < std::min(parameters.size(), arguments.size()); ++i) {
    const uint32_t declared = tagOf(parameters[i]->declaredType);
    const uint32_t passed = tagOf(arguments[i]->valueType);
    if ((parameterConversionRule(declared, passed) & kConversionImpossible) != 0) {
      reportParamTypeMismatch(*functionSymbol, *parameters[i], *arguments[i], declared, passed);
    }
  }
  if (arguments.size() != parameters.size()) {
    reportArgCount(*argumentList, *functionSymbol, std::min(parameters.size(), arguments.size() + 1),
                   arguments.size());
  } else if (outputMode == OutputMode::CompiledObject && arguments.size() > kMaxCallArguments) {
    reportArgCount(*argumentList, *functionSymbol, kMaxCallArguments, arguments.size());
  }
}

void functionCall::lower(Lowering& code) {
  if (!argumentList->asSet) checkArguments();
  code.walk(argumentList);
  lowerCall(code);
}

void functionCall::lowerCall(Lowering& code) const {
  std::vector<Symbol*> plainArguments;
  if (!argumentList->asSet) {
    for (const exprNode* argument : argumentList->arguments) plainArguments.push_back(argument->symbol);
  }
  code.add({.kind = StepKind::CallFunction,
            .destination = symbol,
            .sources = argumentList->asSet ? std::vector{argumentList->symbol} : plainArguments,
            .boundary = end_,
            .function = functionSymbol});
  code.walk(end_);

  // A container that an argument cell went on sharing would be copied at its next change.
  for (Symbol* argument : plainArguments) code.initialize(argument, ZEM_NIL);
}

callStatement::callStatement(exprNode* methodExpression, exprList* argumentList)
    : exprNode(kMethodCall),
      methodExpression(methodExpression),
      argumentList(argumentList),
      replyResult_(referenceRegister(Register::ReplyResult)->symbol) {
  requireMethod("call");
  hasEffects = true;
  valueType = ZEM_ANY;
  symbol = makeTemporary(currentScope, valueType);
}

void callStatement::numberOtherParts(int32_t& counter) {
  methodExpression->numberCodePositions(counter);
  argumentList->numberCodePositions(counter);
}

void callStatement::lower(Lowering& code) {
  code.walk(methodExpression);
  Symbol* const method = code.protect(methodExpression->symbol, argumentList->hasEffects);
  code.walk(argumentList);
  code.add({.kind = StepKind::CallMethod,
            .sources = {method, argumentList->symbol},
            .resumePosition = codePosition});
  code.operate(Opcode::Store, symbol, replyResult_);

  // The called method has left its own place in the thread.
  code.add({.kind = StepKind::NoteLine, .location = methodExpression});
  code.add({.kind = StepKind::NoteFile, .location = methodExpression});
}

sendStatement::sendStatement(exprNode* methodExpression, exprList* argumentList, exprNode* destination,
                             exprNode* fromClause, exprNode* timeoutClause)
    : parseNode(kSend),
      methodExpression(methodExpression),
      argumentList(argumentList),
      destination(destination),
      fromClause(fromClause),
      timeoutClause(timeoutClause) {
  requireMethod("send");
}

std::vector<exprNode*> sendStatement::partsInOrder() const {
  return {methodExpression, destination, fromClause, timeoutClause, argumentList};
}

void sendStatement::numberOtherParts(int32_t& counter) {
  for (exprNode* part : partsInOrder()) part->numberCodePositions(counter);
}

void sendStatement::lower(Lowering& code) {
  const std::vector<exprNode*> parts = partsInOrder();
  std::vector<Symbol*> cells;
  for (auto part = parts.begin(); part != parts.end(); ++part) {
    code.walk(*part);
    const bool effectsFollow =
        std::any_of(part + 1, parts.end(), [](const exprNode* later) { return later->hasEffects; });
    cells.push_back(code.protect(code.valueOf(**part), effectsFollow));
  }
  // The arguments are evaluated last, but the instruction takes them second.
  std::rotate(cells.begin() + 1, cells.end() - 1, cells.end());
  code.add({.kind = StepKind::Send,
            .opcode = awaitReply ? Opcode::SendAndWait : Opcode::Send,
            .sources = std::move(cells),
            .resumePosition = codePosition});
}

void applyLinkage(std::string_view linkage, Symbol* lastPrototype) {
  for (Symbol* prototype = lastPrototype; prototype; prototype = prototype->previous) {
    static_cast<FunctionSymbol*>(prototype)->hasCppLinkage = linkage == "C++";
  }
}

exprNode* orbel::callFunctionByName(const SymbolNameAndLocation& name, exprList* argumentList) {
  FunctionSymbol* const function = lookupFunction(currentScope, name.name);
  if (!function) {
    reportSymbolNotFound(name, "function");
    return newNode<loadConstant>(ZEMtype());
  }
  // A compiled object has no place for a function block.
  if (function->body && outputMode == OutputMode::CompiledObject)
    reportSymbolNotFound(name, "external function");
  return newNode<functionCall>(function, argumentList);
}

exprNode* orbel::referenceRegister(Register name) {
  if (currentMethodScope) {
    for (Symbol* symbol : currentMethodScope->symbols) {
      if (symbol->isRegister(name)) return newNode<getAddress>(symbol);
    }
  }
  return newNode<getAddress>(makeTemporary(currentScope, ZEM_ANY));
}
