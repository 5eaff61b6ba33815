// Scaling by powers of two, which is exact: sums of squares and solves of
// values near the ends of the double range are done on values brought near
// 1, with the same digits as unscaled wherever those fit.
#pragma once

#include <cmath>

namespace quorin {

// A power of two in (largest / 2, largest] (1 for 0, an infinity or a NaN):
// dividing by it brings the largest magnitude into [1, 2).
inline double powerOfTwoNear(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return std::ldexp(1.0, exponent - 1);
}

}  // namespace quorin
