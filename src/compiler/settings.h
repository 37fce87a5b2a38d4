#pragma once

// What the command line and the environment decide for the whole compilation.

#include "types/values/ZEMarray.h"

enum class OutputMode { CppSource = 1, CompiledObject = 2 };

inline OutputMode outputMode = OutputMode::CppSource;

/// Any level but 0 propagates copies.
inline int optimizationLevel = 0;

inline bool suppressInformational = true;
inline bool skipDocumentation = true;

/// Searched in order by `%include <name>`.
inline ZEMarray includeDirectories;
