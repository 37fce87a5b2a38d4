#include "zem/threads/tracing.h"

#include <ostream>
#include <sstream>

#include "zem/objects/ZEMclass.h"
#include "zem/threads/ZEMthreadController.h"

namespace {

uint8_t flagsFor(const ZEMtype& value) {
  const bool container = value.isArray() || value.isAssoc() || value.isSet();
  return container ? ZEM_PRINT_DUMP : uint8_t{ZEM_PRINT_TYPE};
}

}  // namespace

LogMessageRecord& orbel::operator<<(LogMessageRecord& record, InFull piece) {
  return appendValueToLog(piece.value, record, 0, flagsFor(piece.value));
}

LogMessageRecord& orbel::operator<<(LogMessageRecord& record, PositionOf piece) {
  if (!piece.thread || !piece.thread->sourceFile) return record;
  return record << piece.preposition << piece.thread->sourceFile << ":" << piece.thread->sourceLine << " ";
}

LogMessageRecord& orbel::operator<<(LogMessageRecord& record, NumberOf piece) {
  return record << piece.object->objectClass->key << ":" << piece.object->instanceNumber;
}

std::ostream& orbel::operator<<(std::ostream& out, InFull piece) {
  return printValue(piece.value, out, 0, flagsFor(piece.value));
}

void dumpThread(ZEMthread* thread, std::ostream& out) {
  using orbel::InFull;
  const ZEMinvocationFrame& frame = *thread->callStack;
  std::ostringstream dump;
  dump << "Thread Dump:\n";
  if (thread->runState.hasStarted() && thread->controller) {
    dump << "\tController:\t" << thread->controller->description() << '\n';
  }
  printOIDStorageInternal(*thread->objectOID(), dump << "\tthisThread:\t", true) << '\n';
  dump << "\tthisMethod:\t" << InFull{frame.thisMethod} << '\n';
  if (thread->sourceFile) {
    dump << "\tsourceFile:\t" << thread->sourceFile << "\n\tsourceLine:\t" << thread->sourceLine << '\n';
  }
  dump << "\tthisObject:\t" << InFull{frame.thisObject} << '\n'
       << "\targc:\t\t" << InFull{frame.argc} << '\n'
       << "\targv:\t\t" << InFull{frame.argv} << "\tfromObject:\t" << InFull{thread->fromObject} << '\n'
       << "\terrorCode:\t" << InFull{thread->threadErrorCode} << '\n'
       << "\tPC:\t\t" << frame.programCounter << '\n'
       << "\tSP:\t\t" << frame.stackPointer << '\n';
  out << dump.str() << std::flush;
}
