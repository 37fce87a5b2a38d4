#pragma once

// Each of these tries algebraic laws on `count` rounds of random values, reports on standard output and
// returns 1 when any failed, else 0. They seed `rand` anew. The last two need gfInit() first.

int vlSelfCheck(int count);
int gfSelfCheck(int count);
int curveSelfCheck(int count);
