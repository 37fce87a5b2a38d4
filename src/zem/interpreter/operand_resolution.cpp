#include "zem/interpreter/operand_resolution.h"

#include <cstdio>

#include "zem/interpreter/trace.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/creation.h"
#include "zem/threads/ZEMthread.h"

namespace orbel {
namespace {

constinit ZEMtype unresolved;

/// The callers keep to the rule that constants and the identity registers are only read.
ZEMtype& readOnly(const ZEMtype& cell) { return const_cast<ZEMtype&>(cell); }

ZEMtype* instanceVariable(ZEMthread& thread, uint32_t index) {
  auto* cells = static_cast<ZEMtype*>(thread.getInstanceData());
  if (cells == nullptr || index >= instanceCellCount(thread)) return nullptr;
  ORBEL_LOG(qal2Out, kLogTrace, "instance variable, offset=", index, " type=", ZEMtypeName(cells[index].type),
            " value=", Shown{cells[index]});
  return &cells[index];
}

ZEMtype* localVariable(ZEMinvocationFrame& frame, uint32_t index) {
  if (index >= frame.threadStackSize / sizeof(ZEMtype)) return nullptr;
  ORBEL_LOG(qal2Out, kLogTrace, "local variable, offset=", index);
  return static_cast<ZEMtype*>(frame.threadStack) + index;
}

ZEMtype* findCell(ZEMthread& thread, Operand operand) {
  const ZEMinvocationData& method = *thread.callStack->method;
  switch (operand.kind()) {
    case OperandKind::InstanceVariable:
      return instanceVariable(thread, operand.index());
    case OperandKind::Local:
      return localVariable(*thread.callStack, operand.index());
    case OperandKind::Register:
      return exists(operand.registerName()) ? &registerCell(thread, operand) : nullptr;
    case OperandKind::Constant:
      return &readOnly(method.constants[operand.index()]);
    case OperandKind::Global:
      return &readOnly(method.globals[operand.index()]);
  }
  return nullptr;
}

}  // namespace

bool isUnresolved(const ZEMtype* cell) { return cell == &unresolved; }

void reportBadOperand(uint32_t refCode) { std::fprintf(stderr, "unsupported refCode=%u\n", refCode); }

ZEMtype* writableRegister(ZEMthread& thread, Operand operand) {
  ZEMinvocationFrame& frame = *thread.callStack;
  switch (operand.registerName()) {
    case Register::Argc:
      return &frame.argc;
    case Register::Argv:
      return &frame.argv();
    case Register::Argument:
      return &frame.argument(operand.index());
    case Register::ThisMethod:
      return &frame.ownThisMethod();
    case Register::ThreadContext:
      return &thread.threadContext;
    case Register::FromObject:
      return &thread.fromObject;
    case Register::ReplyResult:
      return &thread.getReplyResult();
    case Register::ThreadErrorCode:
      return &thread.threadErrorCode;
    case Register::ThreadUserInfo:
    case Register::ThisObject:
    case Register::ThisThread:
    case Register::ObjectCreator:
      break;
  }
  return nullptr;
}

const ZEMtype& registerValue(ZEMthread& thread, Operand operand) {
  switch (operand.registerName()) {
    case Register::ThreadUserInfo:
      return thread.userID;
    case Register::ThisObject:
      return thread.callStack->thisObject;
    case Register::ThisThread:
      return thread.threadOID();
    case Register::ObjectCreator:
      return ZEMgetObjectCreatorOID(thread.userID);
    default:
      return *writableRegister(thread, operand);
  }
}

ZEMtype& registerCell(ZEMthread& thread, Operand operand) {
  if (ZEMtype* cell = writableRegister(thread, operand)) return *cell;
  return readOnly(registerValue(thread, operand));
}

uint32_t instanceCellCount(const ZEMthread& thread) {
  return thread.object()->objectClass->classAt(thread.callStack->level)->instanceSize / sizeof(ZEMtype);
}

}  // namespace orbel

ZEMtype* ZEMqal2ResolveOperand(ZEMthread* thread, uint32_t refCode) {
  if (ZEMtype* cell = orbel::findCell(*thread, orbel::Operand{refCode})) return cell;
  orbel::reportBadOperand(refCode);
  return &orbel::unresolved;
}
