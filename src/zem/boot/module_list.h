#pragma once

// What every program that links the runtime supplies: from modroll's output, or from the library
// `no_modules`. Each array ends with a null entry.

using initFP = void (*)();

/// The registration functions of the class modules that are linked in.
extern const initFP moduleList[];

/// The shared objects that the boot loads.
extern const char* moduleFiles[];
