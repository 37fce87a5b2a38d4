#include "tools/wrapgen/ScriptWrapper.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace wrapgen {
namespace {

constexpr size_t kMaxBaseName = 95;
constexpr size_t kMaxLine = 32768;
constexpr size_t kObjectBlock = 4096;
constexpr int kNameAttempts = 100;

/// The path's last component, made fit for a class name and a quoted file name.
std::string baseNameOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1, kMaxBaseName);
  std::ranges::replace_if(
      name, [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

bool startsQal2(std::string_view line) { return line.starts_with("%include") || line.starts_with("class"); }

bool closesRcComment(std::string_view line) {
  return line.starts_with("*/") || line.starts_with("ENDRC */") || line.starts_with("END */");
}

bool fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return false;
}

/// For a failed write: the message and the reason.
bool failToWrite(const std::string& message) { return fail(message + ": " + std::strerror(errno)); }

std::string quoted(const std::string& text) { return '"' + text + '"'; }

std::string hexadecimal(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) text.append({kDigits[byte >> 4], kDigits[byte & 0xF]});
  return text;
}

/// Runs a program from the search path and tells whether it ended with status 0.
bool runToSuccess(const char* const* words) {
  const int status = spawnAndWait(words);
  if (status < 0) return fail(std::string(words[0]) + ": " + std::strerror(errno));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ScriptWrapper::ScriptWrapper(Arguments arguments)
    : arguments_(arguments), scriptPath_(arguments[0]), baseName_(baseNameOf(scriptPath_)) {}

std::optional<std::string> ScriptWrapper::wrap() {
  const Stream script(std::fopen(scriptPath_.c_str(), "re"));
  const bool wrapped =
      (script || fail("Cannot open script " + quoted(scriptPath_) + ": " + std::strerror(errno))) &&
      prepareScriptFiles() && ((readScriptLines(script.get()) && finishSections()) || failToProcess()) &&
      (!hasQal2Lines_ || compileQal2Source()) && writeRcFile();
  if (!wrapped) return std::nullopt;
  rcFile_.keep();
  return rcFile_.name();
}

bool ScriptWrapper::failToProcess() const { return fail("Could not process script " + quoted(scriptPath_)); }

bool ScriptWrapper::prepareScriptFiles() {
  if (!rcFile_.createUnique(baseName_, "zrc") || !rcFile_.makeExecutable()) {
    return fail("Cannot open script file " + quoted(rcFile_.name()));
  }
  return reserveQal2Files() || fail("Cannot open QAL2 file " + quoted(qal2File_.name()));
}

// The object's name follows from the source's, so anyone can predict it. It is created here, before
// the compiler runs, so that nobody else can put a link or an object in its place.
bool ScriptWrapper::reserveQal2Files() {
  for (int attempt = 0; attempt < kNameAttempts && qal2File_.createUnique(baseName_, "qal"); ++attempt) {
    const std::string& source = qal2File_.name();
    if (objectFile_.createNamed(source.substr(0, source.rfind('.')) + ".q2o")) return objectFile_.close();
    if (errno != EEXIST) break;
  }
  return false;
}

bool ScriptWrapper::readScriptLines(std::FILE* script) {
  std::string line;
  for (int c; (c = getc_unlocked(script)) != EOF;) {
    line += static_cast<char>(c);
    if (line.size() > kMaxLine) {
      return fail("Line " + std::to_string(lineNumber_ + 1) + " of " + quoted(scriptPath_) +
                  " is longer than the limit of " + std::to_string(kMaxLine) + " bytes");
    }
    if (c != '\n') continue;
    if (!processScriptLine(line)) return false;
    line.clear();
  }
  if (std::ferror(script)) return fail("Could not read " + quoted(scriptPath_) + ": " + std::strerror(errno));
  return line.empty() || processScriptLine(line + '\n');
}

bool ScriptWrapper::processScriptLine(std::string_view line) {
  ++lineNumber_;
  if (section_ == Section::kPreamble) {
    if (line.starts_with('#')) return true;
    if (line == "// QAL2\n") return beginOneMethodForm();
    section_ = line.starts_with("/* R") ? Section::kCommentedRc : Section::kRc;
    if (section_ == Section::kCommentedRc) return true;
  }
  if (section_ == Section::kCommentedRc && closesRcComment(line)) {
    section_ = Section::kQal2;
    return true;
  }
  if (startsQal2(line)) section_ = Section::kQal2;
  if (section_ != Section::kQal2) return substituteArguments(line, arguments_, rcText_);

  if (!hasQal2Lines_ && !writeLineMarker(lineNumber_)) return false;
  hasQal2Lines_ = true;
  return writeQal2Text(line);
}

bool ScriptWrapper::beginOneMethodForm() {
  section_ = Section::kQal2;
  oneMethodForm_ = true;
  return writeQal2Text("%include <ZEMcore.q2h>\nclass " + className() + " { } inherits from Object;\n " +
                       className() + ":create()\n{\n");
}

bool ScriptWrapper::writeLineMarker(uint32_t nextLine) {
  std::string path = scriptPath_;
  std::ranges::replace_if(
      path, [](char c) { return c == '"' || c == '\n' || c == '\r'; }, '_');
  return writeQal2Text("#line " + std::to_string(nextLine) + ' ' + quoted(path) + '\n');
}

bool ScriptWrapper::writeQal2Text(std::string_view text) {
  return qal2File_.write(text) || failToWrite("Could not add QAL2 content");
}

// The one-method form still lacks the end of its method and the rc line that runs it.
bool ScriptWrapper::finishSections() {
  if (oneMethodForm_) {
    rcText_ += className() + (arguments_.size() > 1 ? " " : "");
    if (!appendAllArguments(arguments_, Quoting::kDoubleQuotes, rcText_) || !writeQal2Text("}\n"))
      return false;
    rcText_ += '\n';
  }
  return qal2File_.close() || failToWrite("Could not add QAL2 content");
}

bool ScriptWrapper::compileQal2Source() {
  const char* const command[] = {"qal2c",  "-f", scriptPath_.c_str(),        "-u",
                                 "--qal2", "-o", objectFile_.name().c_str(), qal2File_.name().c_str(),
                                 nullptr};
  return runToSuccess(command);
}

bool ScriptWrapper::writeRcFile() {
  return appendRcText("#!/usr/bin/env orbel\n") && writeDeleteCommand() &&
         (!hasQal2Lines_ || embedCompiledObject()) && appendRcText(rcText_) &&
         (rcFile_.close() || failToWrite("Could not add content to script"));
}

bool ScriptWrapper::writeDeleteCommand() {
  return appendRcText("DeleteFile " + quoted(rcFile_.name()) + " $DONT_DELETE_QAL2_SCRIPT\n");
}

bool ScriptWrapper::embedCompiledObject() {
  const Stream object(std::fopen(objectFile_.name().c_str(), "re"));
  if (!object) return fail("Cannot open QAL2 object file " + objectFile_.name());
  if (!appendRcText("LoadQAL2File \"")) return false;
  char block[kObjectBlock];
  while (const size_t length = std::fread(block, 1, sizeof block, object.get())) {
    if (!rcFile_.write(hexadecimal({block, length})))
      return failToWrite("Could not add hexadecimal output to script");
  }
  return std::ferror(object.get()) ? failToProcess() : appendRcText("\"\n");
}

bool ScriptWrapper::appendRcText(std::string_view text) {
  return rcFile_.write(text) || failToWrite("Could not add content to script");
}

}  // namespace wrapgen
