#include "zem/threads/tracing.h"

#include <ostream>
#include <sstream>

#include "zem/objects/ZEMclass.h"
#include "zem/threads/ZEMthreadController.h"

LogMessageRecord& orbel::operator<<(LogMessageRecord& record, PositionOf piece) {
  if (!piece.thread || !piece.thread->sourceFile) return record;
  return record << piece.preposition << piece.thread->sourceFile << ":" << piece.thread->sourceLine << " ";
}

LogMessageRecord& orbel::operator<<(LogMessageRecord& record, NumberOf piece) {
  return record << piece.object->objectClass->key << ":" << piece.object->instanceNumber;
}

void dumpThread(ZEMthread* thread, std::ostream& out) {
  using orbel::Shown;
  ZEMinvocationFrame& frame = *thread->callStack;
  std::ostringstream dump;
  dump << "Thread Dump:\n";
  if (thread->runState.hasStarted() && thread->controller) {
    dump << "\tController:\t" << thread->controller->description() << '\n';
  }
  printOIDStorageInternal(*thread->objectOID(), dump << "\tthisThread:\t", true) << '\n';
  dump << "\tthisMethod:\t" << Shown{frame.thisMethod} << '\n';
  if (thread->sourceFile) {
    dump << "\tsourceFile:\t" << thread->sourceFile << "\n\tsourceLine:\t" << thread->sourceLine << '\n';
  }
  dump << "\tthisObject:\t" << Shown{frame.thisObject} << '\n'
       << "\targc:\t\t" << Shown{frame.argc} << '\n'
       << "\targv:\t\t" << Shown{frame.argv()} << "\tfromObject:\t" << Shown{thread->fromObject} << '\n'
       << "\terrorCode:\t" << Shown{thread->threadErrorCode} << '\n'
       << "\tPC:\t\t" << frame.programCounter << '\n'
       << "\tSP:\t\t" << frame.stackPointer << '\n';
  out << dump.str() << std::flush;
}
