#include "compiler/driver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "compiler/command_line.h"
#include "compiler/diagnostics.h"
#include "compiler/emit/CppModuleWriter.h"
#include "compiler/emit/HtmlDoc.h"
#include "compiler/emit/QAL2ObjectFile.h"
#include "compiler/settings.h"
#include "compiler/symbols/constants.h"
#include "compiler/symbols/predefined.h"
#include "compiler/syntax/Declarations.h"
#include "compiler/syntax/scanner.h"

namespace orbel {
namespace {

namespace fs = std::filesystem;

constexpr int kFailure = 1;
constexpr int kHighestStatus = 255;

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  return a.lexically_normal() == b.lexically_normal() || fs::equivalent(a, b, ignored);
}

/// The output whose writing would destroy the source or the other output, if there is one.
const std::string* clashingOutput(const Job& job) {
  if (sameFile(job.outputFile, job.srcFile)) return &job.outputFile;
  const bool headerClashes =
      sameFile(job.headerName, job.srcFile) || sameFile(job.headerName, job.outputFile);
  return outputMode == OutputMode::CppSource && headerClashes ? &job.headerName : nullptr;
}

/// Leaves a device such as /dev/null in place.
void removeOutput(const fs::path& path) {
  std::error_code ignored;
  if (fs::is_regular_file(fs::symlink_status(path, ignored))) fs::remove(path, ignored);
}

std::unique_ptr<ModuleWriter> makeWriter(const Job& job, std::ostream& output) {
  if (outputMode == OutputMode::CppSource) return std::make_unique<CppModuleWriter>(output, job);
  return std::make_unique<QAL2ObjectFile>(output);
}

void parse(const Job& job, ModuleWriter& writer) {
  openSourceFile(job.srcFile, job.asIfFromFileName);
  openScope(newSymbol("__fileScope__"), ScopeKind::NameSpace, TypeModifier::None);
  definePredefinedConstants();
  Declarations declarations(writer);
  yyparse(declarations);  // Whenever it gives up, it has counted a fatal error.
}

void finishOutput(const Job& job, ModuleWriter& writer, std::ofstream& output) {
  for (const auto& scope : allScopes) {
    if (scope->kind == ScopeKind::Class) noteUnusedVariables(*scope);
  }
  writer.finish();
  output.close();
  if (!output && fatalErrorCount == 0) reportFileNotCreated(job.outputFile);
}

int compile(const Job& job) {
  std::ofstream output;
  const std::string* const clash = clashingOutput(job);
  if (!clash) output.open(job.outputFile, std::ios::binary);
  if (!output.is_open()) {
    reportFileNotCreated(clash ? *clash : job.outputFile);
    return kFailure;
  }

  const std::unique_ptr<ModuleWriter> writer = makeWriter(job, output);
  parse(job, *writer);
  printDiagnosticSummary(job.programName);
  if (fatalErrorCount == 0) finishOutput(job, *writer, output);
  if (fatalErrorCount > 0) {
    removeOutput(job.outputFile);
    return std::min(fatalErrorCount, kHighestStatus);
  }
  // The pages document a compiled program, and a page that fails leaves the output in place.
  if (!skipDocumentation && !emitDocumentation(job.documentationRoot)) return kFailure;
  return 0;
}

}  // namespace

int runCompiler(const std::vector<std::string>& arguments) {
  resetDiagnostics();
  const std::optional<Job> job = parseCommandLine(arguments);
  const int status = job ? compile(*job) : kFailure;
  releaseTree();
  destroyAllScopes();
  clearConstants();
  resetScanner();
  return status;
}

}  // namespace orbel
