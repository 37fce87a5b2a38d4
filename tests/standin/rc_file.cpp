#include "standin/rc_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <vector>

#include "standin/listeners.h"
#include "standin/object_loader.h"
#include "types/encoding/ZEMbase64.h"
#include "types/values.h"
#include "zem/boot/module_loader.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/acl.h"
#include "zem/objects/creation.h"
#include "zem/objects/users.h"

namespace standin {
namespace {

using Words = std::span<const std::string>;

constexpr std::string_view kBlanks = " \t\r";

/// Nothing when a quote is left open.
std::optional<std::vector<std::string>> splitWords(std::string_view line) {
  std::vector<std::string> words;
  bool inWord = false;
  bool inQuotes = false;
  for (const char c : line) {
    const bool separates = !inQuotes && kBlanks.find(c) != kBlanks.npos;
    if (!separates && !inWord) words.emplace_back();
    inWord = !separates;
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (inWord) {
      words.back() += c;
    }
  }
  if (inQuotes) return std::nullopt;
  return words;
}

Failure systemFailure(const char* action, const std::string& path) {
  return std::string("cannot ") + action + ' ' + path + ": " + std::strerror(errno);
}

Failure loadEmbeddedObject(Words words) {
  const std::string& hex = words[0];
  if (hex.size() % 2 != 0 || !std::ranges::all_of(hex, [](unsigned char c) { return std::isxdigit(c); })) {
    return "not pairs of hexadecimal digits";
  }
  return loadCompiledObject(ZEMhexDecodeString(ZEMstring(hex)));
}

Failure loadObjectFile(Words words) {
  const std::ifstream file(words[0], std::ios::binary);
  if (!file) return systemFailure("read", words[0]);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return loadCompiledObject(ZEMstring(bytes.str(), ZEMstringKind::Binary));
}

Failure loadModule(Words words) {
  if (ldLoad(words[0].c_str()) != 0) return "cannot load module " + words[0];
  return std::nullopt;
}

Failure deleteFile(Words words) {
  const char* keep = words[1].starts_with('$') ? std::getenv(words[1].c_str() + 1) : nullptr;
  if ((keep == nullptr || *keep == '\0') && unlink(words[0].c_str()) != 0)
    return systemFailure("delete", words[0]);
  return std::nullopt;
}

Failure listen(Words words) { return listenOn(words[0]); }

struct Command {
  std::string_view name;
  size_t argumentCount;
  Failure (*run)(Words arguments);
};

constexpr Command kCommands[] = {
    {"LoadQAL2File", 1, loadEmbeddedObject},
    {"LoadObjectFile", 1, loadObjectFile},
    {"LoadModule", 1, loadModule},
    {"DeleteFile", 2, deleteFile},
    {"Listen", 1, listen},
};

Failure createNamedObject(const std::string& className, Words words, ZEMthread* creator) {
  ZEMclass* objectClass = findClass(ZEMstring(className), 0);
  if (objectClass == nullptr) return "no such class: " + className;
  ZEMarray arguments;
  for (const std::string& word : words) arguments.append(word);
  const auto everyone = createACL(defaultUserName(), 1, ZEMassoc());
  if (createObject(objectClass, *everyone, static_cast<uint32_t>(words.size()), arguments, nullptr,
                   creator)) {
    return std::nullopt;
  }
  return "cannot create an object of class " + className;
}

Failure runLine(std::string_view line, ZEMthread* thread) {
  const size_t start = line.find_first_not_of(kBlanks);
  if (start == line.npos || line[start] == '#') return std::nullopt;
  const auto words = splitWords(line);
  if (!words) return "missing closing quote";

  const std::string& name = words->front();
  const Words arguments = Words(*words).subspan(1);
  const auto command = std::ranges::find(kCommands, name, &Command::name);
  if (command == std::end(kCommands)) return createNamedObject(name, arguments, thread);
  if (arguments.size() == command->argumentCount) return command->run(arguments);
  return name + " takes " + std::to_string(command->argumentCount) + " argument(s)";
}

}  // namespace

bool runRcFile(const std::string& path, ZEMthread* thread) {
  std::ifstream file(path == "-" ? "/dev/stdin" : path);
  Failure failure;
  int number = 0;
  for (std::string line; !failure && (++number, std::getline(file, line));) failure = runLine(line, thread);
  if (!failure && !file.eof()) failure = systemFailure("read", path);
  if (failure) std::cerr << path + ':' + std::to_string(number) + ": " + *failure + '\n';
  return !failure;
}

}  // namespace standin
