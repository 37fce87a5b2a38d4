#pragma once

/// Defines `argc`, `thisObject` and the other registers in the current scope, which is a method's.
void definePredefinedSymbols();

/// Defines `nil`, the empty containers, `false` and `true` in the current scope.
void definePredefinedConstants();
