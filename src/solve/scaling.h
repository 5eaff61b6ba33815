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

// A finite value as mantissa · 2^exponent, the mantissa's magnitude in
// [0.5, 1) (0 for 0): products and quotients of these never leave the
// doubles before the last step.
struct BinaryParts {
  double mantissa = 0.0;
  int exponent = 0;
};

inline BinaryParts binaryParts(double x) {
  BinaryParts parts;
  parts.mantissa = std::frexp(x, &parts.exponent);
  return parts;
}

// b - a for finite a and b, also where the plain difference overflows
// (then both are large, so that their halves are exact).
inline BinaryParts differenceParts(double b, double a) {
  const double plain = b - a;
  if (std::isfinite(plain)) return binaryParts(plain);
  BinaryParts half = binaryParts(b / 2 - a / 2);
  ++half.exponent;
  return half;
}

// x · y / z (z nonzero) with a single step that can overflow or underflow,
// the last: infinite only where the exact result is beyond the doubles.
inline double productQuotient(BinaryParts x, BinaryParts y, BinaryParts z) {
  return std::ldexp(x.mantissa * y.mantissa / z.mantissa, x.exponent + y.exponent - z.exponent);
}

// x · y / z evaluated in that order while the product is a normal number
// (the digits of the plain expression), else on binary parts.
inline double productQuotient(double x, double y, double z) {
  const double product = x * y;
  if (std::isnormal(product) || x == 0.0 || y == 0.0) return product / z;
  return productQuotient(binaryParts(x), binaryParts(y), binaryParts(z));
}

// (x - lo) / (hi - lo) for finite values, lo != hi: where x lies between
// lo and hi, also where the differences overflow.
inline double fractionBetween(double x, double lo, double hi) {
  const double plain = (x - lo) / (hi - lo);
  if (std::isfinite(plain) && std::isfinite(hi - lo)) return plain;
  const BinaryParts part = differenceParts(x, lo);
  const BinaryParts whole = differenceParts(hi, lo);
  return std::ldexp(part.mantissa / whole.mantissa, part.exponent - whole.exponent);
}

}  // namespace quorin
