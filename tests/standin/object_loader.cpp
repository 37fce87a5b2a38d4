#include "standin/object_loader.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/system/run_control.h"
#include "types/values.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/interned_names.h"

namespace standin {
namespace {

constexpr std::string_view kMagic = "q2o\x01";

/// A stop asked for during a long load ends it between two records.
constexpr const char* kStopped = "stopped before the end of the load";

/// The keys of each kind of record that the loader reads, by the kind of their values.
struct RecordShape {
  std::string_view type;
  std::vector<std::string_view> strings, integers, arrays;
};

const RecordShape kShapes[] = {
    {"class", {"nameSpace", "className"}, {"versionID", "unique"}, {"inheritsFrom", "variables"}},
    {"method",
     {"nameSpace", "className", "methodName"},
     {"versionID", "signature", "anyMask"},
     {"codeBody", "variables"}},
    {"alias",
     {"nameSpace", "className", "methodName", "aliasName"},
     {"versionID", "signature", "anyMask"},
     {}},
    {"globals", {}, {}, {"globals"}},
    {"constants", {}, {}, {"constants"}},
};

class Record {
 public:
  explicit Record(const ZEMassoc& fields) : fields_(fields) {}

  bool is(const char* type) const { return fields_["recordType"] == type; }
  const ZEMstring& string(std::string_view key) const { return fields_[key].asString(); }
  uint32_t integer(std::string_view key) const { return fields_[key].toNumber<uint32_t>(); }
  const ZEMarray& array(std::string_view key) const { return fields_[key].asArray(); }
  const char* lastingText(std::string_view key) const { return ZEMinternName(string(key))->c_str(); }

  uint32_t variableBytes() const {
    return static_cast<uint32_t>(array("variables").size() * sizeof(ZEMtype));
  }
  std::string className() const { return std::string(string("className").view()); }
  bool sameClassAs(const Record& other) const {
    return string("nameSpace") == other.string("nameSpace") &&
           string("className") == other.string("className") &&
           integer("versionID") == other.integer("versionID");
  }

  bool isWellFormed() const {
    const auto shape = std::ranges::find_if(kShapes, [&](const RecordShape& s) { return is(s.type.data()); });
    return shape != std::end(kShapes) && all(shape->strings, &ZEMtype::isString) &&
           all(shape->integers, &ZEMtype::isInteger) && all(shape->arrays, &ZEMtype::isArray);
  }

 private:
  bool all(const std::vector<std::string_view>& keys, bool (ZEMtype::*test)() const) const {
    return std::ranges::all_of(keys, [&](std::string_view key) { return (fields_[key].*test)(); });
  }

  ZEMassoc fields_;
};

class Loader {
 public:
  Failure read(const ZEMstring& bytes) {
    if (!bytes.view().starts_with(kMagic)) return "not a compiled object";
    for (uint64_t position = kMagic.size(); position < bytes.length();) {
      if (ZEMstopRequested()) return kStopped;
      const uint64_t start = position;
      const auto value = ZEMdecodeValue(bytes, position, kReadVersionWord);
      if (!value || !value->isAssoc() || !records_.emplace_back(value->asAssoc()).isWellFormed()) {
        return "compiled object is damaged at byte " + std::to_string(start);
      }
    }
    if (records_.empty() || !records_.back().is("constants")) return "compiled object is cut short";
    return std::nullopt;
  }

  Failure define() {
    mergeGlobals();
    for (const Record& record : records_) {
      if (ZEMstopRequested()) return kStopped;
      Failure failure;
      if (record.is("class")) failure = defineClass(record);
      if (record.is("method")) failure = defineMethod(record, record);
      if (record.is("alias")) failure = defineAlias(record);
      if (failure) return failure;
    }
    return std::nullopt;
  }

 private:
  /// Globals are numbered across the file, whichever block declares them.
  void mergeGlobals() {
    for (const Record& record : records_) {
      if (!record.is("globals")) continue;
      for (const auto& [number, value] : record.array("globals")) globals_[number] = value;
    }
  }

  static Failure defineClass(const Record& record) {
    int32_t status = 0;
    ZEMclass* defined =
        ZEMdefineNewClass(record.string("nameSpace"), record.string("className"), record.integer("versionID"),
                          record.variableBytes(), record.integer("unique") != 0, &status, nullptr, nullptr);
    if (defined == nullptr || defined->setStorageDescription(record.array("variables")) < 0) {
      return "cannot define class " + record.className() + " with these variables";
    }
    if (status == ZEM_ALREADY_DEFINED) return std::nullopt;
    for (const auto& [index, base] : record.array("inheritsFrom")) {
      if (!base.isArray() || !base[0].isString() || !base[1].isString() ||
          defined->inheritFromClass(base[0].asString(), base[1].asString(), base[2].toNumber<uint32_t>(),
                                    base[3].isTrue()) != 0) {
        return "bad base of class " + record.className();
      }
    }
    // A base may come with a later file; the first creation then resolves the class.
    defined->resolveLinkages();
    return std::nullopt;
  }

  /// `header` gives the name and signature, and `body` the code.
  Failure defineMethod(const Record& header, const Record& body) const {
    auto code = std::make_unique<ZEMtype>(body.array("codeBody"));
    ZEMmethodDefinition row{};
    row.nameSpace = header.lastingText("nameSpace");
    row.className = header.lastingText("className");
    row.version = header.integer("versionID");
    row.methodName = header.lastingText("methodName");
    row.signature = header.integer("signature");
    row.anyMask = header.integer("anyMask");
    row.stackSize = body.variableBytes();
    row.invocationMode = ZEM_INVOKE_QAL2_INTERPRET;
    row.entry.code = code.get();
    if (ZEMdefineNewMethod(row) != 0)
      return "cannot define method " + header.className() + ':' + row.methodName;
    static_cast<void>(code.release());

    const ZEMclass* owner = findClass(header.string("className"), row.version, &header.string("nameSpace"));
    ZEMinvocationData& alternative = *owner->lookupMethod(header.string("methodName"))->alternatives;
    alternative.constants = records_.back().array("constants");
    alternative.globals = globals_;
    alternative.setVariableDescriptions(body.array("variables"));
    return std::nullopt;
  }

  /// An alias stands for a method of its own class, for choice one of the same signature.
  Failure defineAlias(const Record& alias) const {
    const Record* body = nullptr;
    for (const Record& record : records_) {
      if (!record.is("method") || !record.sameClassAs(alias)) continue;
      if (record.string("methodName") != alias.string("aliasName")) continue;
      if (body == nullptr || record.integer("signature") == alias.integer("signature")) body = &record;
    }
    if (body == nullptr)
      return "no method " + alias.className() + ':' + alias.lastingText("aliasName") + " to alias";
    return defineMethod(alias, *body);
  }

  std::vector<Record> records_;
  ZEMarray globals_;
};

}  // namespace

Failure loadCompiledObject(const ZEMstring& bytes) {
  Loader loader;
  const Failure failure = loader.read(bytes);
  return failure ? failure : loader.define();
}

}  // namespace standin
