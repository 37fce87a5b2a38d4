// The functions of standin.q2h.
#include <cstdio>
#include <sstream>

#include "types/values/printing.h"
#include "zem/boot/module_loader.h"
#include "zem/builtins/QALio.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMobject.h"
#include "zem/objects/acl.h"
#include "zem/objects/creation.h"
#include "zem/objects/final_work.h"
#include "zem/objects/object_export.h"

/// Each line is written in one piece, so that those of different kernel threads do not mix.
int print(ZEMthread*, ZEMtype& result, const ZEMtype& value) {
  std::ostringstream text;
  if (value.isString()) {
    text << value.asString().view();
  } else {
    printValue(value, text);
  }
  text << '\n';
  const std::string_view line = text.view();
  const bool written =
      std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
  result = written ? 0 : -1;
  return ZEM_BUILTIN_DONE;
}

ZEM_REGISTER_BUILTIN(print);

ZEM_REGISTER_BUILTIN(QALcreateObject);
ZEM_REGISTER_BUILTIN(QALsetClassMeta);
ZEM_REGISTER_BUILTIN(importObjectBuiltin);
ZEM_REGISTER_BUILTIN(createDefaultUserACL);
ZEM_REGISTER_BUILTIN(createThisObjectOID);
ZEM_REGISTER_BUILTIN(setObjectCreatorOID);
ZEM_REGISTER_BUILTIN(waitForFinalWork);
ZEM_REGISTER_BUILTIN(ldLoadBuiltin);
ZEM_REGISTER_BUILTIN(setOidForwarding);

ZEM_REGISTER_BUILTIN(openDescriptor);
ZEM_REGISTER_BUILTIN(closeIO);
ZEM_REGISTER_BUILTIN(getIOhandle);
ZEM_REGISTER_BUILTIN(acceptConnection);
ZEM_REGISTER_BUILTIN(readBytes);
ZEM_REGISTER_BUILTIN(receiveDatagram);
ZEM_REGISTER_BUILTIN(writeBytes);
ZEM_REGISTER_BUILTIN(sendDatagram);
ZEM_REGISTER_BUILTIN(writeVectorOfBytes);
ZEM_REGISTER_BUILTIN(seekToOffset);
ZEM_REGISTER_BUILTIN(waitForRead);
ZEM_REGISTER_BUILTIN(waitForWrite);
ZEM_REGISTER_BUILTIN(getLocalAddress);
ZEM_REGISTER_BUILTIN(getPeerAddress);
ZEM_REGISTER_BUILTIN(getPendingError);
