#include "zem/interpreter/value_steps.h"

#include <iostream>
#include <utility>

#include "types/values.h"
#include "zem/threads/ZEMthread.h"

namespace orbel {

bool combineChecked(Operation operation, ZEMtype& left, const ZEMtype& right) {
  const bool faults = divides(operation) && hasZeroIntegerDivisor(left, right);
  combineInto(operation, left, right);
  return !faults;
}

bool combineToCell(Operation operation, ZEMtype& destination, const ZEMtype& left, const ZEMtype& right) {
  ZEMtype result = left;
  if (!combineChecked(operation, result, right)) return false;
  destination.replace(std::move(result));
  return true;
}

bool pointToElement(ZEMtype& destination, ZEMtype& container, const ZEMtype& key, bool forWrite) {
  destination.releaseValue();
  if (!container.isArray() && !container.isAssoc()) return false;
  const ZEMtype& element = forWrite ? container[key] : std::as_const(container)[key];
  destination.replace(ZEMtype::pointerTo(const_cast<ZEMtype&>(element)));
  return true;
}

bool rewindMembers(ZEMtype& container) {
  if (!container.isSet()) return false;
  // The empty set may be a constant that other kernel threads read.
  if (!container.asSet().empty()) container.asSet().first();
  return true;
}

void callMethodAndYield(ZEMthread& thread, const ZEMtype& method, const ZEMtype& arguments) {
  thread.callMethodWithSetArgument(method, 0, arguments);
  thread.yieldSlice();
}

void callMethodAndYield(ZEMthread& thread, const ZEMtype& method, std::span<ZEMtype> arguments) {
  thread.callMethodWithArguments(method, 0, arguments);
  thread.yieldSlice();
}

namespace {

void waitAfterSend(ZEMthread& thread, bool awaitReply, int32_t status) {
  if (!awaitReply) {
    thread.yieldSlice();
  } else if (!thread.suspendUnlessAnswered() && status == 0) {
    std::cout << "result already returned!\n";
  }
}

}  // namespace

void sendAndWait(ZEMthread& thread, bool awaitReply, const ZEMtype& method, const ZEMtype& arguments,
                 const ZEMtype& destination, const ZEMtype& replyTo) {
  thread.setResultPending();
  waitAfterSend(thread, awaitReply, thread.sendMessage(method, 0, arguments, destination, replyTo));
}

void sendAndWait(ZEMthread& thread, bool awaitReply, const ZEMtype& method, std::span<ZEMtype> arguments,
                 const ZEMtype& destination, const ZEMtype& replyTo) {
  thread.setResultPending();
  waitAfterSend(thread, awaitReply,
                thread.sendMessageWithArguments(method, 0, arguments, destination, replyTo));
}

}  // namespace orbel
