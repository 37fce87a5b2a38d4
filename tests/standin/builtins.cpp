// The functions of standin.q2h.
#include <cstdio>
#include <ostream>
#include <streambuf>

#include "types/values/printing.h"
#include "zem/boot/module_loader.h"
#include "zem/builtins/QALio.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMobject.h"
#include "zem/objects/acl.h"
#include "zem/objects/creation.h"
#include "zem/objects/final_work.h"
#include "zem/objects/object_export.h"

namespace {

/// Passes what is written on to standard output as it comes, so that no text is held whole: a number of a
/// thousand million digits prints in the stream's own buffer.
class StandardOutput : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), stdout));
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), stdout) == EOF ? traits_type::eof() : c;
  }
};

/// Holds standard output for one line, however the line's writing ends.
class LineLock {
 public:
  LineLock() { flockfile(stdout); }
  ~LineLock() { funlockfile(stdout); }
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;
};

}  // namespace

/// Each line is written while the stream is held, so that those of different kernel threads do not mix.
int print(ZEMthread*, ZEMtype& result, const ZEMtype& value) {
  const LineLock held;
  StandardOutput buffer;
  std::ostream out(&buffer);
  if (value.isString()) {
    out << value.asString().view();
  } else {
    printValue(value, out);
  }
  out << '\n';
  result = out.good() && std::fflush(stdout) == 0 ? 0 : -1;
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
