// Fast text forms of numbers for large reports.  appendNumber writes exactly
// what a standard stream with default settings writes for the same value
// (doubles as "%g" with six significant digits), so a report may be built in
// a string and written in one piece without changing a byte.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorin {

namespace detail {

// "00" "01" ... "99": two decimal digits at a time.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The powers of ten a double holds exactly; the magnitudes formatted here
// need 10^-22 .. 10^21 as scale.
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// magnitude * 10^power with one rounding, for |power| <= 22.
inline double scaledByPow10(double magnitude, int power) {
  return power >= 0 ? magnitude * kExactPow10[power] : magnitude / kExactPow10[-power];
}

// Writes `value` as "%g" with six significant digits into `out` and returns
// the end, or returns nullptr when it cannot prove the rounding cheaply:
// zero, non-finite and very large or small magnitudes, and values within
// 1e-8 of a tie between two six-digit results (the one multiplication by a
// power of ten errs by less than 2e-10 there).  Those go to the standard
// conversion, which rounds the exact binary value.
inline char* formatSixDigits(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-16 && magnitude < 1e21)) return nullptr;
  // The binary exponent of frexp, read from the bits (magnitude is normal).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int exponent2 = static_cast<int>(bits >> 52) - 1022;
  int exponent = static_cast<int>(std::floor((exponent2 - 1) * 0.30102999566398120));
  double scaled = scaledByPow10(magnitude, 5 - exponent);
  if (scaled >= 1e6) scaled = scaledByPow10(magnitude, 5 - ++exponent);
  if (scaled < 1e5) scaled = scaledByPow10(magnitude, 5 - --exponent);
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < 1e-8) return nullptr;
  auto digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  if (digits == 1000000u) {
    digits = 100000u;
    ++exponent;
  }
  char d[6];
  std::memcpy(d, kDigitPairs + digits / 10000u * 2, 2);
  std::memcpy(d + 2, kDigitPairs + digits / 100u % 100u * 2, 2);
  std::memcpy(d + 4, kDigitPairs + digits % 100u * 2, 2);
  int last = 5;  // the last significant digit kept: trailing zeros go
  while (last > 0 && d[last] == '0') --last;
  if (value < 0) *out++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *out++ = d[0];
    if (last > 0) {
      *out++ = '.';
      for (int i = 1; i <= last; ++i) *out++ = d[i];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int shown = exponent < 0 ? -exponent : exponent;
    if (shown >= 10) *out++ = static_cast<char>('0' + shown / 10);
    else *out++ = '0';
    *out++ = static_cast<char>('0' + shown % 10);
    return out;
  }
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = exponent; i < -1; ++i) *out++ = '0';
    for (int i = 0; i <= last; ++i) *out++ = d[i];
    return out;
  }
  for (int i = 0; i <= exponent; ++i) *out++ = d[i];
  if (last > exponent) {
    *out++ = '.';
    for (int i = exponent + 1; i <= last; ++i) *out++ = d[i];
  }
  return out;
}

// The number of decimal digits of value.
template <typename Unsigned>
int decimalDigits(Unsigned value) {
  int digits = 1;
  for (;;) {
    if (value < 10u) return digits;
    if (value < 100u) return digits + 1;
    if (value < 1000u) return digits + 2;
    if (value < 10000u) return digits + 3;
    value /= 10000u;
    digits += 4;
  }
}

// Writes the decimal digits of value at out, two at a time from the end,
// and returns the end: the text std::to_chars writes.
template <typename Unsigned>
char* writeDecimal(char* out, Unsigned value) {
  char* const end = out + decimalDigits(value);
  char* at = end;
  while (value >= 100u) {
    const auto pair = static_cast<std::size_t>(value % 100u) * 2;
    value /= 100u;
    at -= 2;
    std::memcpy(at, kDigitPairs + pair, 2);
  }
  if (value >= 10u) {
    std::memcpy(at - 2, kDigitPairs + static_cast<std::size_t>(value) * 2, 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return end;
}

template <typename Integer>
char* writeInteger(char* out, Integer value) {
  using Unsigned = std::conditional_t<(sizeof(Integer) <= 4), std::uint32_t, std::uint64_t>;
  if constexpr (std::is_signed_v<Integer>) {
    if (value < 0) {
      *out++ = '-';
      return writeDecimal(out, static_cast<Unsigned>(Unsigned{0} - static_cast<Unsigned>(value)));
    }
  }
  return writeDecimal(out, static_cast<Unsigned>(value));
}

}  // namespace detail

// The most bytes writeNumber writes for any arithmetic type.
inline constexpr std::size_t kNumberTextMax = 40;

// Writes the text appendNumber appends at `out` (room for kNumberTextMax
// bytes) and returns its end: for building large reports straight in a buffer.
template <typename Number>
char* writeNumber(char* out, Number value) {
  static_assert(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>);
  if constexpr (std::is_floating_point_v<Number>) {
    char* end = detail::formatSixDigits(out, static_cast<double>(value));
    if (end != nullptr) return end;
    return std::to_chars(out, out + kNumberTextMax, static_cast<double>(value),
                         std::chars_format::general, 6)
        .ptr;
  } else {
    return detail::writeInteger(out, value);
  }
}

template <typename Number>
void appendNumber(std::string& out, Number value) {
  char buffer[kNumberTextMax];
  const char* end = writeNumber(buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// The shortest text that reads back (strtod, Python float, a spreadsheet) to
// the same double, for results files.  Non-finite values are written "nan",
// "inf" and "-inf" (never "-nan").
inline void appendShortest(std::string& out, double value) {
  if (value != value) {
    out += "nan";
    return;
  }
  char buffer[40];
  const std::to_chars_result done = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(done.ptr - buffer));
}

// Right-aligns `text` in a field of `width` characters, as a stream width does;
// a longer text is written whole.
inline void appendPadded(std::string& out, std::string_view text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
}

// Writes `text` right-aligned in `width` characters at `out` (room for
// max(width, text size) bytes) and returns the end.
inline char* writePadded(char* out, std::string_view text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    const std::size_t blanks = static_cast<std::size_t>(width) - text.size();
    std::memset(out, ' ', blanks);
    out += blanks;
  }
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

template <typename Number>
void appendPaddedNumber(std::string& out, Number value, int width) {
  std::string text;
  appendNumber(text, value);
  appendPadded(out, text, width);
}

}  // namespace quorin
