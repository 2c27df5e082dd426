#pragma once

#include <cfloat>

// Scores and vote bins are 80-bit extended values: a 64-bit significand, every sum and quotient
// rounded to it. On x86-64 with GCC or Clang that is exactly `long double`.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended type");
using Extended = long double;
