#pragma once

#include <iosfwd>

#include "compiler/emit/ModuleWriter.h"
#include "compiler/emit/QAL2CodeWriter.h"

/// Writes a compiled object: a header, then one encoded assoc for each record. docs/formats.md has the
/// layout. A record that cannot be encoded fails the stream.
class QAL2ObjectFile final : public orbel::ModuleWriter {
 public:
  explicit QAL2ObjectFile(std::ostream& out);

  void writeClass(const Scope& scope) override { emitQAL2class(scope); }
  void writeMethod(const Scope& scope, const orbel::Steps& body) override { emitQAL2method(scope, body); }
  void writeFunction(const Scope& scope, const orbel::Steps& body) override {
    emitQAL2functionCode(scope, body);
  }
  void writeAlias(const Scope& scope) override { emitQAL2alias(scope); }
  void finish() override { emitQAL2globals(); }

 private:
  void emitQAL2class(const Scope& scope);
  void emitQAL2method(const Scope& scope, const orbel::Steps& body);
  void emitQAL2functionCode(const Scope& scope, const orbel::Steps& body);
  void emitQAL2alias(const Scope& scope);

  /// A record for each name space, and then that of the constants.
  void emitQAL2globals();

  void writeQAL2record(const ZEMtype& record);

  std::ostream& out_;
  orbel::QAL2CodeWriter code_;
};
