#pragma once
// The balance columns (SLKCL, SLZRKL, SLZCKL) are REAL: they keep 15 significant digits and no
// more. A stock or total past that would be stored cut, and the movements would no longer add
// up to the balance (1000 + 0.000000000006 stored as 1000).
#include "Decimal.h"

// Throws TAppError, in the user's words, when `value` (a stock or total about to be written)
// is not kept exactly by a balance column.
void RequireExactBalance(const TDecimal& value);
