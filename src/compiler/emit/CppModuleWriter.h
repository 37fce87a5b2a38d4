#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/emit/CppCodeWriter.h"
#include "compiler/emit/ModuleWriter.h"

namespace orbel {
struct Job;
class StagedOutput;
}  // namespace orbel

/// Writes a native class module: a C++ source that includes ZEMruntime.h and a header of its own, which
/// is written last and holds what only the whole file determines. docs/formats.md describes the pair.
class CppModuleWriter final : public orbel::ModuleWriter {
 public:
  /// Writes the beginning of the source at once. The header is opened and written by finish(); the
  /// driver puts it in place.
  CppModuleWriter(std::ostream& out, const orbel::Job& job, orbel::StagedOutput& header);

  void writeClass(const Scope& scope) override;
  void writeMethod(const Scope& scope, const orbel::Steps& body) override;
  void writeFunction(const Scope& scope, const orbel::Steps& body) override;
  void writeAlias(const Scope& scope) override { defined_.insert(&scope); }

  /// The method table, the constants and the registration function, then the header. A header that
  /// cannot be written is a fatal error.
  void finish() override;

 private:
  void emitCPPprologue();
  /// The cells of `unused` are left nil, which code never looks at, and those of `plain` are C++ numbers.
  void emitCPPstorageClass(const Scope& scope, const std::string& name, const char* information,
                           const std::set<const Symbol*>& unused = {},
                           const std::set<const Symbol*>& plain = {});
  void emitVariableTable(const Scope& scope, const std::string& name,
                         const std::set<const Symbol*>& unused = {});
  void emitDirectEntry(const std::string& function, const std::vector<uint32_t>& kinds);
  void emitCPPmethodTable();
  void emitCPPconstants();
  void emitCPPregistration();
  bool emitCPPheader();

  std::ostream& out_;
  orbel::StagedOutput& headerFile_;
  const std::string headerName_;
  const std::string registrationSuffix_;
  const unsigned headerIdentifier_;
  orbel::CppNames names_;
  orbel::CppCodeWriter code_;
  std::set<const Scope*> defined_;           ///< Methods and aliases.
  std::set<const Scope*> framelessMethods_;  ///< Methods whose variables all live in C++ locals.
  /// Whether each class written has instance cells, noted once, so that a method need not walk the
  /// class scope, which holds every method of the class.
  std::unordered_map<const Scope*, bool> classHasCells_;
  struct DirectMethod {
    std::string function;  ///< its resumable function, whose name with "direct" before it is the direct one
    uint32_t arguments;
    std::vector<uint32_t> kinds;  ///< as CppCodeWriter::Direct holds them
  };
  /// The methods that can run directly, by their class and name as the header's macros name them.
  std::map<std::string, std::vector<DirectMethod>> directMethods_;
};
