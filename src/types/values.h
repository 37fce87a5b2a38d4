#pragma once

// Values with their strings and containers, and all their operators.

#include "types/operators/arithmetic.h"
#include "types/operators/bad_type.h"
#include "types/operators/comparison.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMset.h"
#include "types/values/ZEMstring.h"
#include "types/values/ZEMtype.h"
