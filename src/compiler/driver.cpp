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
#include "compiler/staged_output.h"
#include "compiler/symbols/constants.h"
#include "compiler/symbols/predefined.h"
#include "compiler/syntax/Declarations.h"
#include "compiler/syntax/scanner.h"
#include "types/system/ZEMnlmCatalog.h"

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

/// Whether the path names a file that the compilation reads: the source, an include or the catalog of its
/// messages, under any name.
bool isInput(const std::string& path) {
  if (hasRead(path)) return true;
  const std::optional<ZEMstring> catalog = defaultCatalogFile();
  std::error_code ignored;
  return catalog && fs::equivalent(path, std::string(catalog->view()), ignored);
}

/// An output that is a file the compilation reads.
const std::string* readOutput(const Job& job) {
  if (isInput(job.outputFile)) return &job.outputFile;
  return outputMode == OutputMode::CppSource && isInput(job.headerName) ? &job.headerName : nullptr;
}

std::unique_ptr<ModuleWriter> makeWriter(const Job& job, std::ostream& output, StagedOutput& header) {
  if (outputMode == OutputMode::CppSource) return std::make_unique<CppModuleWriter>(output, job, header);
  return std::make_unique<QAL2ObjectFile>(output);
}

void parse(const Job& job, ModuleWriter& writer) {
  openSourceFile(job.srcFile, job.asIfFromFileName);
  openScope(newSymbol("__fileScope__"), ScopeKind::NameSpace, TypeModifier::None);
  definePredefinedConstants();
  Declarations declarations(writer);
  yyparse(declarations);  // Whenever it gives up, it has counted a fatal error.
}

/// The header goes in place first: a header left older than its source is refused when the module is
/// built, and the source is not replaced without it.
void finishOutput(const Job& job, ModuleWriter& writer, StagedOutput& output, StagedOutput& header) {
  for (const auto& scope : allScopes) {
    if (scope->kind == ScopeKind::Class) noteUnusedVariables(*scope);
  }
  writer.finish();
  if (fatalErrorCount > 0) return;
  if (outputMode == OutputMode::CppSource && !header.commit()) {
    reportFileNotCreated(job.headerName);
  } else if (!output.commit()) {
    reportFileNotCreated(job.outputFile);
  }
}

int compile(const Job& job) {
  // Until both are in place, whatever their names held stays as it was.
  StagedOutput output(job.outputFile);
  StagedOutput header(job.headerName);
  const std::string* const clash = clashingOutput(job);
  if (clash || !output.open(std::ios::binary)) {
    reportFileNotCreated(clash ? *clash : job.outputFile);
    return kFailure;
  }

  const std::unique_ptr<ModuleWriter> writer = makeWriter(job, output.stream(), header);
  parse(job, *writer);
  if (const std::string* const included = readOutput(job)) reportFileNotCreated(*included);
  printDiagnosticSummary(job.programName);
  if (fatalErrorCount == 0) finishOutput(job, *writer, output, header);
  if (fatalErrorCount > 0) return std::min(fatalErrorCount, kHighestStatus);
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
