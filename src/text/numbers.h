// Whole-text number conversions of the flow file and the range option.
// Each function accepts a text only when all of it is one number of its
// kind (a leading "+" or "-" allowed, nothing before or after it) and
// reports success; on failure `out` is left unchanged.  Numbers are decimal
// as the C conversions write them ("12", "-0.5", "1.5e-3", ".5", "5."); hex
// notation is not accepted.  A value too small to represent becomes 0 (or
// the nearest denormal); a value too large is rejected.
#pragma once

#include <string_view>

namespace quorin {

// A decimal number with a whole value that fits in an int: "3", "-3", "3.0",
// "3e0".  "2.5", "1e10", "nan" and "inf" are rejected.
bool parseIndex(std::string_view text, int& out);

// A finite number, or a fraction "P/Q" of two finite numbers with Q not zero
// whose quotient is taken in double precision.  The value is then rounded to
// single precision (and widened back), as every flow value is; a value that
// does not fit in single precision is rejected.
bool parseFlowValue(std::string_view text, double& out);

// A number in double precision; not-a-number is always rejected, infinity
// ("inf", "-Infinity"; not an overflowing number) only when allowed.
bool parseReal(std::string_view text, double& out, bool allowInfinity);

// Fast forms for long lists: read a plain integer (a plain decimal number in
// single precision) at the start of [first, last) and return where it ends,
// or null when what starts there is no such number.  Whatever they accept,
// parseIndex (parseFlowValue) gives the same value for the text they read;
// texts they refuse may still be valid for the whole-text conversions.
const char* leadingIndex(const char* first, const char* last, int& out);
const char* leadingFlowValue(const char* first, const char* last, double& out);

}  // namespace quorin
