// How each kind of node describes itself in a listing.

#include <ostream>

#include "compiler/symbols/constants.h"
#include "compiler/tree/jumps.h"
#include "types/values/printing.h"

using namespace orbel;

namespace {

std::string nameOf(const exprNode* operand, const char* before, const char* after) {
  return operand && operand->symbol ? before + operand->symbol->name + after : "";
}

}  // namespace

void exprNode::listHead(std::ostream& out) const { out << "COMPUTE LEFT OPERAND\n"; }

void exprNode::listRest(std::ostream& out, bool whole) const {
  if (whole) out << "COMPUTE RIGHT OPERAND\n";
  if (whole && right) right->listNode(out, true);
  out << "COMPUTE LVALUE FOR RESULT\n";
  if (result) result->listNode(out, whole);
  out << "PERFORM OP " << opCode << '\n'
      << nameOf(destination(), "", " := ") << nameOf(leftOperand(), "", " ") << opCode
      << nameOf(rightOperand(), "", " ") << '\n'
      << "EXPRESSION " << opCode << " COMPLETE\n";
}

void loadConstant::listLine(std::ostream& out) const {
  const ZEMtype& value = constantAt(constantIndex);
  const bool isContainer = value.isArray() || value.isAssoc() || value.isSet();
  out << codePosition << "\tLdConst\t";
  printValue(value, out, 0, isContainer ? ZEM_PRINT_DUMP : uint8_t{ZEM_PRINT_TYPE}) << '\n';
}

void getAddress::listLine(std::ostream& out) const {
  out << codePosition << "\tAddress\t" << symbol->name << '\n';
}

void subscriptArray::listRest(std::ostream& out, bool whole) const {
  out << nameOf(destination(), "", " := ") << nameOf(leftOperand(), "", " ")
      << (opCode == kWriteSubscript ? "writeSubscript" : "readOnlySubscript")
      << nameOf(rightOperand(), " [", "]") << '\n';
  if (whole) right->listNode(out, true);
}

void storeOperation::listHead(std::ostream& out) const { result->listNode(out, true); }

void storeOperation::listRest(std::ostream& out, bool /*whole*/) const {
  out << nameOf(destination(), "", " STORE := ") << nameOf(leftOperand(), "", " ") << '\n';
}

void dereferenceLvalue::listRest(std::ostream& out, bool whole) const {
  out << nameOf(destination(), "", " ") << "DEREFERENCE";
  if (whole) right->listNode(out, true);
}

void blockBoundary::listHead(std::ostream& out) const { out << "before block\n"; }

void blockBoundary::listRest(std::ostream& out, bool whole) const {
  parseNode::listRest(out, whole);
  if (whole) out << "done with block\n";
}

void blockBoundary::listLine(std::ostream& out) const {
  print(out);
  out << ' ' << codePosition << "\tBLOCK-BOUNDARY\t" << comment << '\n';
}

void Jump::listJump(std::ostream& out, const std::string& what) const {
  out << codePosition << '\t' << what << '\t' << target->codePosition << "\tto " << target->comment << '\n';
}

void unconditionalJump::listLine(std::ostream& out) const { listJump(out, "JUMP"); }

void conditionalJump::listLine(std::ostream& out) const {
  listJump(out, (jumpIfNonZero ? "JMPNZ" : "JMPZERO") + nameOf(static_cast<const exprNode*>(left), " ", ""));
}

void iteratorJump::listLine(std::ostream& out) const { listJump(out, "JMP-ITERATOR"); }

void resetIterator::listLine(std::ostream& out) const { out << "RESET ITERATOR\n"; }
