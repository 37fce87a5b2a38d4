#include "tools/pairscan/ReadAttrValFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/pairscan/log_line_time.h"
#include "utils/logging/log.h"

namespace {

constexpr int kJammedStatus = 2;

constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// A sign at most, then digits and points only.
bool isNumeric(std::string_view value) {
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

/// Where the name before the assignment character at `assignment` begins: after the white space or comma
/// before it. Blanks between the name and the assignment character belong to the assignment.
size_t nameBefore(std::string_view line, size_t assignment) {
  size_t i = assignment;
  if (isSpace(line[i]) || line[i] == ',') return i + 1;
  while (i > 0 && isBlank(line[i - 1])) --i;
  while (i > 0 && !isSpace(line[i - 1]) && line[i - 1] != ',') --i;
  return i;
}

/// The column of a log line's date or time; empty when the line has none, so that columns stay in place.
orbel::AttrValList timeNode(const char* name, const orbel::LogLineTime& time, uint32_t part, bool present) {
  char text[kDateTimeTextSize] = {};
  uint32_t length = 0;
  if (present) formatDateTime(time.time, text, sizeof text, &length, part);
  return std::make_unique<AttrValNode>(name, std::string(text, length));
}

}  // namespace

ReadAttrValFile::ReadAttrValFile(int descriptor, orbel::PairscanRun& run)
    : Read_And_Process_File(descriptor), run_(run), options_(run.options) {}

int32_t ReadAttrValFile::readBytes(char* destination, size_t count) {
  return run_.ended() ? 0 : Read_And_Process_File::readBytes(destination, count);
}

std::optional<size_t> ReadAttrValFile::findStart(std::string_view line, Lists& lists) const {
  size_t start = 0;
  if (options_.date || options_.time) {
    const orbel::LogLineTime time = orbel::parseLogLineDateTime(line);
    if (options_.date) lists[0] = timeNode("logFile/logLineDate", time, kDatePart, time.hasDate);
    if (options_.time) lists[1] = timeNode("logFile/logLineTime", time, kTimePart, time.hasTime);
    start = time.end;
  }
  if (options_.ignoreCharacter != 0) {
    const size_t found = line.find(static_cast<char>(options_.ignoreCharacter), start);
    if (found != std::string_view::npos) start = found;
  }
  if (line.find('=', start) == std::string_view::npos) return std::nullopt;

  if (options_.firstVariableCharacter != 0) {
    const size_t found = line.find(static_cast<char>(options_.firstVariableCharacter), start);
    if (found != std::string_view::npos && found > 0) start = nameBefore(line, found);
  }
  return static_cast<size_t>(
      std::clamp<int64_t>(static_cast<int64_t>(start) + options_.skip, 0, static_cast<int64_t>(line.size())));
}

bool ReadAttrValFile::parse(std::string_view text, orbel::AttrValList& list) {
  run_.parser.startAttributeText(text, run_.debugLevel);
  switch (run_.parser.parseAttributeValues()) {
    case orbel::ParseOutcome::kJammed:
      std::fprintf(stderr, "flex scanner jammed\n");
      run_.exitStatus = kJammedStatus;
      return false;
    case orbel::ParseOutcome::kTooManyErrors:
      run_.exitStatus = EXIT_FAILURE;
      return false;
    case orbel::ParseOutcome::kTooLarge:
      run_.parser.reportParseError(("more than " + std::to_string(orbel::AttrValParser::kMaxTexts) +
                                    " names and values in one line, giving up")
                                       .c_str());
      run_.exitStatus = EXIT_FAILURE;
      return false;
    case orbel::ParseOutcome::kParsed:
    case orbel::ParseOutcome::kGaveUp:
      list = run_.parser.takeResult();
      return true;
  }
  return false;
}

void ReadAttrValFile::writeLine(const Lists& lists) {
  if (options_.form == AttrValOptions::kTree) {
    for (const auto& list : lists) writeTreeNodes(list.get(), 0);
    return;
  }
  if (recordsWritten_ == 0 && options_.form == AttrValOptions::kCsv) {
    for (const auto& list : lists) writeFlatNodes(list.get(), true);
    endOutputLine();
    ++recordsWritten_;
  }
  for (const auto& list : lists) writeFlatNodes(list.get(), false);
  endOutputLine();
}

int ReadAttrValFile::processLine(char* line, size_t length) {
  if (run_.ended()) return 0;
  const std::string_view text(line, length);
  ++run_.parser.lineNumber;

  Lists lists;
  const std::optional<size_t> start = findStart(text, lists);
  if (!start) return 0;
  if (*start < length && !parse(text.substr(*start), lists[2])) return 0;
  writeLine(lists);
  ++recordsWritten_;
  return 0;
}

void ReadAttrValFile::writeFlatNodes(const AttrValNode* node, bool headingPass) {
  for (; node != nullptr; node = node->next) {
    if (!node->name || node->name->empty()) {
      writeFlatNodes(node->children, headingPass);
      continue;
    }
    const size_t outerLength = path_.size();
    if (options_.pathDepth != 0) path_.append("/").append(*node->name);
    if (node->value) {
      if (fieldCount_ != 0) run_.output << options_.separator;
      if (options_.form == AttrValOptions::kFlat || headingPass) {
        writeName();
        if (!headingPass) run_.output << options_.equals;
      }
      if (!headingPass) writeValue(*node->value);
      ++fieldCount_;
    }
    writeFlatNodes(node->children, headingPass);
    path_.resize(outerLength);
  }
}

void ReadAttrValFile::writeTreeNodes(const AttrValNode* node, uint32_t depth) {
  for (; node != nullptr && node->name; node = node->next) {
    if (node->name->empty()) {
      writeTreeNodes(node->children, depth);
      continue;
    }
    const std::string indent(2 * depth, ' ');
    run_.output << indent << *node->name << options_.equals;
    if (node->children != nullptr) {
      run_.output << "{\n";
      writeTreeNodes(node->children, depth + 1);
      run_.output << indent << "}" << options_.separator;
      flush();
    }
    if (node->value) {
      writeValue(*node->value);
      run_.output << options_.separator;
      flush();
    }
  }
}

void ReadAttrValFile::writeName() {
  std::string_view name = path_;
  // The last N elements, or the whole path with its leading "/" when it has no more.
  const auto elements = std::count(name.begin(), name.end(), '/');
  if (options_.pathDepth > 0 && elements > options_.pathDepth) {
    size_t cut = name.size();
    for (int32_t i = 0; i < options_.pathDepth; ++i) cut = name.rfind('/', cut - 1);
    name.remove_prefix(cut + 1);
  }
  run_.output << name;
}

void ReadAttrValFile::writeValue(const std::string& value) {
  if (isNumeric(value)) {
    run_.output << value;
  } else {
    run_.output << options_.quote << value << options_.quote;
  }
}

void ReadAttrValFile::endOutputLine() {
  run_.output << '\n';
  fieldCount_ = 0;
  flush();
}

void ReadAttrValFile::flush() {
  if (run_.output.flush() || run_.ended()) return;
  ORBEL_LOG(appErr, kLogError, "Could not write to standard output: ", std::strerror(run_.output.error()));
  run_.exitStatus = EXIT_FAILURE;
}

int32_t processAttrValFile(int descriptor, const char* name, orbel::PairscanRun& run) {
  ReadAttrValFile reader(descriptor, run);
  reader.inputName = name;
  // Every line that layoutls writes is read, however many long texts it holds.
  reader.maxLineLength = ReadAttrValFile::kMaxLineLength;
  const int32_t lines = reader.processLines();
  if (run.verbose) std::fprintf(stderr, "processed %d records\n", lines);
  return lines;
}
