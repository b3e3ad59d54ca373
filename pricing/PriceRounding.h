#pragma once
// Rounding of prices as a person reads them: half away from zero on the decimal value.

namespace pricing {

// The value at `decimals` places, half away from zero on its decimal value: the double is read
// as the decimal it stands for (15 significant digits, all a double holds reliably), so 1,005
// gives 1,01 and -2,675 gives -2,68, although their binary values lie just below the half. NaN
// and infinities come back unchanged.
double RoundHalfAwayFromZero(double value, int decimals = 2);

}  // namespace pricing
