#pragma once

class ZEMtype;

enum ZEMsortFlag : int { ZEM_SORT_DESCENDING = 1, ZEM_SORT_BY_KEYS = 2, ZEM_SORT_IGNORE_CASE = 4 };

/// Makes the result the array of an array's indexes, or an assoc's slots, as uint64 values in the
/// order of their elements, and returns their number. Equal elements come in no defined order. Any
/// other kind gives an empty array.
int ZEMsortValues(ZEMtype& result, const ZEMtype& container, int flags);
