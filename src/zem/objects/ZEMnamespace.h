#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "types/values/ZEMtype.h"
#include "zem/objects/KeyRunTable.h"
#include "zem/objects/ZEMclass.h"

/// A named group of classes, which it owns. Name spaces are not destroyed at exit, when kernel workers may
/// still be running.
class ZEMnamespace {
 public:
  explicit ZEMnamespace(const ZEMstring& nameSpaceName) : name(nameSpaceName) {}
  ZEMnamespace(const ZEMnamespace&) = delete;
  ZEMnamespace& operator=(const ZEMnamespace&) = delete;
  ~ZEMnamespace();

  /// Takes the record over and sets its key. Gives ZEM_ALREADY_DEFINED, and leaves the record with the
  /// caller, when there is one of that name and version.
  int32_t addClass(ZEMclass* record);

  /// Version 0 asks for the class defined with version 0, else for the newest.
  ZEMclass* findClass(const ZEMstring& className, uint32_t version) const;

  const ZEMstring name;

 private:
  orbel::KeyRunTable<ZEMclass> classes_;
  /// The versions of each name, in the order defined, whose name they keep, so that a name space of many
  /// classes is searched at once.
  std::unordered_map<std::string_view, std::vector<ZEMclass*>> classesByName_;
};

/// The name space of that name, made if need be. A new one with a name joins the end of the search list.
ZEMnamespace* obtainNameSpace(const ZEMstring& name, int32_t* error = nullptr);

/// The name space of that name, or null with the error ZEM_NO_SUCH_NAME_SPACE.
ZEMnamespace* lookupNameSpace(const ZEMstring& name, int32_t* error = nullptr);

/// Looks in the given name space or, when that is null or empty, in those of the search list in turn.
ZEMclass* findClass(const ZEMstring& className, uint32_t version, const ZEMstring* nameSpace = nullptr);

/// Replaces the search list. Gives -1 when an element is not a string, and -2 when none is "Standard".
int32_t setNameSpaceSearchList(const ZEMarray& list);

/// Destroys every name space with its classes. No object or thread may be left.
void releaseNameSpaces();

namespace orbel {

/// The definitions lock. It guards the name spaces and the defining and resolving of classes, since both
/// can happen on a kernel worker. It is recursive.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lockDefinitions();

}  // namespace orbel
