#pragma once

#include "compiler/tree/expressions.h"

/// Replaces the operators whose operands are constants by their values, and gives the expression's new
/// root. What would fail at run time, or would not survive the constant table's encoding, stays.
exprNode* foldConstants(exprNode* expression);
