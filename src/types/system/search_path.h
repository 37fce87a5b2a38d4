#pragma once

// Directories, search paths and the search for a catalog's file. A backslash in a path counts as "/".

#include <optional>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMstring.h"

class ZEMnlmCatalog;

/// The names in a directory, "." and ".." included, in the platform's order. `error`, when given,
/// receives 0 or the reason why there is no result.
std::optional<ZEMarray> ZEMlistDirectory(const ZEMstring& path, int* error = nullptr);

/// Splits at ";", and at ":" behind at least three bytes, so that a drive letter keeps its colon.
ZEMarray ZEMsplitSearchPath(const ZEMstring& text);

/// The first path that exists of each directory, "/" and `name`.
std::optional<ZEMstring> ZEMfindFileInDirectories(const ZEMstring& name, const ZEMarray& directories);
std::optional<ZEMstring> ZEMfindFileOnPath(const ZEMstring& name, const ZEMstring& searchPath);

/// The catalog's file. A peer can choose the domain, so only regular files count, and a domain or
/// locale that could lead into another directory has none.
std::optional<ZEMstring> ZEMfindCatalogFile(const ZEMnlmCatalog& catalog);
