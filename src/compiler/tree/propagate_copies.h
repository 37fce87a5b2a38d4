#pragma once

#include "compiler/tree/Step.h"

/// Within each stretch of steps that runs without a jump, a label, a call or a send: after `x = y`,
/// reads of the local x become reads of y, if y is a local or a constant of the same type and neither
/// has changed since.
void optimizeExpression(orbel::Steps& steps);
