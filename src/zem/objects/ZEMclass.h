#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "types/values/ZEMgateway.h"
#include "types/values/ZEMtype.h"
#include "zem/objects/KeyRunTable.h"
#include "zem/objects/ZEMmethod.h"
#include "zem/objects/definition.h"
#include "zem/objects/status.h"

class ZEMnamespace;

namespace orbel {
class InstanceLayout;
}

/// As an inheritance level: that of the object's own class.
inline constexpr uint32_t ZEM_LAST_LEVEL = UINT32_MAX;

/// One declared base of a class.
struct ZEMbaseClassLink {
  ZEMstring nameSpace;
  ZEMstring className;
  uint32_t version;
  bool unique;
  ZEMclass* resolvedClass = nullptr;  ///< kept once found
};

/// One inheritance level of a class. Its index in the class table is the level.
struct ZEMclassTableEntry {
  ZEMclass* entryClass;
  std::vector<uint8_t> bases;        ///< levels of the direct bases, in link order
  std::vector<uint8_t> searchOrder;  ///< levels to ask for a method, this one first

  bool operator==(const ZEMclassTableEntry&) const = default;
};

/// A class of the object language: its variables, its methods and, once resolved, the table of itself and
/// its ancestors. Defining and resolving take the definitions lock; what a send reads takes none.
class ZEMclass {
 public:
  /// Levels are held in single bytes.
  static constexpr uint32_t kMaxTableSize = 254;

  /// Classes are made by ZEMdefineNewClass and belong to their name space.
  ZEMclass(ZEMnamespace* owner, const ZEMstring& className, uint32_t classVersion, uint32_t dataSize,
           bool isUnique, ZEMallocateInstance allocate, ZEMfreeInstance release);
  ZEMclass(const ZEMclass&) = delete;
  ZEMclass& operator=(const ZEMclass&) = delete;
  ~ZEMclass();

  ZEMnamespace* getNameSpace() const { return nameSpace; }
  const ZEMstring& nameSpaceName() const;

  // Instance variables

  /// Describes the variables in storage order, and gives 0. The first description stays: a later one with
  /// other names or storage types gives -1, and the bases and methods of its registration are refused.
  int32_t setStorageDescription(const ZEMinstanceVarDescr* table);

  /// The same from [name, declared type, storage type] triples, giving their number. A triple of another
  /// shape gives -1.
  int32_t setStorageDescription(const ZEMarray& triples);

  /// One assoc of "name", "declaredType" and "storageType" per variable.
  const ZEMarray& getAttributes() const;

  void* allocateInstanceData() const { return allocateInstance_(this); }
  void freeInstanceData(void* data) const { freeInstance_(this, data); }

  /// The variables of this class's level of an object, as an array or, by name, as an assoc.
  ZEMtype exportInstanceData(const void* data, bool byName) const;

  /// The reverse; ZEM_MALFORMED_DATA when `variables` is neither an array nor an assoc.
  int32_t importInstanceData(void* data, const ZEMtype& variables) const;

  /// Counts a new instance and gives its number, from 1. Classes whose key and version are equal draw
  /// from one counter, since an OID does not say which name space it means.
  uint32_t nextInstanceNumber();
  uint32_t instanceCount() const { return instanceCount_.load(std::memory_order_relaxed); }

  // Methods. A hash is ZEMhash of the name, or 0 to have it computed.

  /// Enters a method under its name and under "Class:name", taking over the caller's reference.
  int32_t addMethod(ZEMmethod* method);

  /// Enters a method under one key, taking over one reference. A method that is called `methodKey`
  /// already takes the new one's alternative instead.
  int32_t insertMethod(const ZEMstring& methodKey, ZEMmethod* method);

  /// This class's own method of a plain or qualified name, or null. Bases are not asked.
  ZEMmethod* lookupMethod(const ZEMstring& methodName, uint32_t hash = 0) const;

  /// The alternative that takes a call, or null. Counts the invocation.
  ZEMinvocationData* lookupAlternative(uint32_t callSignature, const ZEMstring& methodName,
                                       uint32_t hash = 0) const {
    const ZEMmethod* method = lookupMethod(methodName, hash);
    return method ? method->findAlternative(callSignature) : nullptr;
  }

  /// Stores under each method's name the array of its alternatives' descriptions, from index 1.
  int32_t describeMethods(ZEMtype& assoc) const;

  // Inheritance

  /// Declares a base, to be searched before those declared earlier. An empty name space stands for the
  /// search list. Gives -1 once the class has instances.
  int32_t inheritFromClass(const ZEMstring& baseNameSpace, const ZEMstring& baseName, uint32_t baseVersion,
                           bool uniqueBase);

  /// Finds the bases and builds the class table; a class with instances keeps the table that it has. Gives
  /// 0, ZEM_NO_SUCH_CLASS, ZEM_CIRCULAR_INHERITANCE, or -1 beyond kMaxTableSize entries. On failure the
  /// outputs name the class at fault.
  int32_t resolveLinkages(ZEMstring* missingName = nullptr, uint32_t* missingVersion = nullptr);
  bool isResolved() const { return resolved_.load(std::memory_order_acquire); }

  /// Whether this class is `target` or inherits from it. If so, the outputs name the target.
  bool isDerivedFrom(const ZEMclass* target, ZEMstring* targetName = nullptr,
                     uint32_t* targetVersion = nullptr) const;

  /// The number of inheritance levels. Bases come before what inherits them, and this class is last.
  uint32_t tableSize() const { return static_cast<uint32_t>(classTable_.size()); }
  ZEMclass* classAt(uint32_t level) const { return classTable_[level].entryClass; }

  /// The levels to ask for a method on behalf of `level`; none for a level that does not exist.
  std::span<const uint8_t> getSearchOrder(uint32_t level = ZEM_LAST_LEVEL) const {
    if (level == ZEM_LAST_LEVEL) level = tableSize() - 1;
    if (level >= tableSize()) return {};
    return classTable_[level].searchOrder;
  }

  ZEMnamespace* const nameSpace;
  const ZEMstring name;
  const uint32_t version;
  const uint32_t instanceSize;
  const bool unique;
  uint32_t key = 0;       ///< set once, when the name space enters the class
  ZEMgateway metaObject;  ///< where sends to this class's instances are reflected, if anywhere

 private:
  class Resolution;
  friend class ZEMnamespace;
  friend ZEMclass* ZEMdefineNewClass(const ZEMstring&, const ZEMstring&, uint32_t, uint32_t, bool, int32_t*,
                                     ZEMallocateInstance, ZEMfreeInstance);
  friend int32_t ZEMdefineNewMethod(const ZEMmethodDefinition&);
  friend void* defaultAllocateInstance(const ZEMclass*);

  bool adoptAttributes(const ZEMarray& attributes);

  const ZEMallocateInstance allocateInstance_;
  const ZEMfreeInstance freeInstance_;
  std::unique_ptr<const orbel::InstanceLayout> layout_;
  bool described_ = false;
  bool registrationRefused_ = false;

  ZEMmethod* methodNamed(std::string_view text) const;

  orbel::KeyRunTable<ZEMmethod> methods_;  ///< each entry holds a reference
  /// Each method under its own name, whose storage it keeps, so that a large class is searched at once.
  std::unordered_map<std::string_view, ZEMmethod*> methodsByName_;
  std::vector<ZEMbaseClassLink> baseClasses_;  ///< most recently declared first
  std::vector<ZEMclassTableEntry> classTable_;
  std::atomic<bool> resolved_{false};

  std::atomic<uint32_t> instanceCount_{0};
  std::atomic<uint32_t>* instanceNumbers_ = nullptr;
};

/// Instance data of `instanceSize` / 16 values, each the empty value of its variable's declared type.
void* defaultAllocateInstance(const ZEMclass* record);
void defaultFreeInstance(const ZEMclass* record, void* data);
