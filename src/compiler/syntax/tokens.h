#pragma once

// The token codes, which are also the operator codes of the parse tree.

#include "compiler/syntax/grammar.tab.h"
