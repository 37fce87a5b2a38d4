#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/wrapgen/arguments.h"
#include "tools/wrapgen/temporary_file.h"

namespace wrapgen {

/// Turns a script into an executable rc file: the script's QAL2 section, compiled and embedded, and
/// then its rc section with the arguments filled in.
class ScriptWrapper {
 public:
  explicit ScriptWrapper(Arguments arguments);

  /// The name of the finished rc file, or nothing after a message on standard error.
  [[nodiscard]] std::optional<std::string> wrap();

 private:
  enum class Section { kPreamble, kRc, kCommentedRc, kQal2 };

  bool prepareScriptFiles();
  bool reserveQal2Files();

  bool readScriptLines(std::FILE* script);
  bool processScriptLine(std::string_view line);
  bool beginOneMethodForm();
  bool writeLineMarker(uint32_t nextLine);
  bool writeQal2Text(std::string_view text);
  bool finishSections();

  bool compileQal2Source();

  bool writeRcFile();
  bool writeDeleteCommand();
  bool embedCompiledObject();
  bool appendRcText(std::string_view text);

  bool failToProcess() const;
  std::string className() const { return "Script_" + baseName_; }

  Arguments arguments_;
  std::string scriptPath_;
  std::string baseName_;
  TemporaryFile rcFile_;
  TemporaryFile qal2File_;
  TemporaryFile objectFile_;

  std::string rcText_;
  Section section_ = Section::kPreamble;
  uint32_t lineNumber_ = 0;
  bool oneMethodForm_ = false;
  bool hasQal2Lines_ = false;
};

}  // namespace wrapgen
