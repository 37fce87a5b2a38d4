#pragma once

#include <iosfwd>

#include "compiler/emit/ModuleWriter.h"
#include "compiler/emit/QAL2CodeWriter.h"

/// Writes a compiled object: a header, then one encoded assoc for each record. docs/formats.md has the
/// layout. A record that cannot be encoded fails the stream.
class QAL2ObjectFile final : public orbel::ModuleWriter {
 public:
  explicit QAL2ObjectFile(std::ostream& out);

  void writeClass(const Scope& scope) override;
  void writeMethod(const Scope& scope, const orbel::Steps& body) override;
  void writeFunction(const Scope& scope, const orbel::Steps& body) override;
  void writeAlias(const Scope& scope) override;
  void finish() override;

 private:
  void writeQAL2record(const ZEMtype& record);

  std::ostream& out_;
  orbel::QAL2CodeWriter code_;
};
