#include "text/numbers.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quorin {

namespace {

// std::from_chars reads the C conversions' number syntax except a leading
// "+"; it is dropped here when a number follows it.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-')
    text.remove_prefix(1);
  return text;
}

float cConversion(const std::string& text, float) { return std::strtof(text.c_str(), nullptr); }
double cConversion(const std::string& text, double) { return std::strtod(text.c_str(), nullptr); }

// The whole text as one number in the precision of F.  std::from_chars
// reports underflow and overflow alike as out of range; the C conversion of
// the same text tells them apart (infinity only on overflow).
template <typename F>
bool parseFloating(std::string_view text, F& out) {
  text = withoutPlus(text);
  const char* const last = text.data() + text.size();
  F value{};
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (end != last || text.empty()) return false;
  if (error == std::errc::result_out_of_range) {
    value = cConversion(std::string(text), F{});
    if (std::isinf(value)) return false;
  } else if (error != std::errc()) {
    return false;
  }
  out = value;
  return true;
}

// The smallest double that rounds to infinity in single precision: the
// largest float plus half its spacing (the tie rounds to the even infinity).
constexpr double kFloatOverflow = 0x1.ffffffp127;

bool parseFraction(std::string_view text, std::size_t slash, double& out) {
  double numerator = 0.0;
  double denominator = 0.0;
  if (!parseFloating(text.substr(0, slash), numerator) ||
      !parseFloating(text.substr(slash + 1), denominator))
    return false;
  if (!std::isfinite(numerator) || !std::isfinite(denominator) || denominator == 0.0)
    return false;
  const double quotient = numerator / denominator;
  if (!(std::fabs(quotient) < kFloatOverflow)) return false;
  out = static_cast<double>(static_cast<float>(quotient));
  return true;
}

// Whether `text`, a decimal number "[-]digits[.digits][(e|E)[+|-]digits]",
// has a whole value that fits in an int; sets `out` to it.  Other texts
// (infinities, not-a-number) are not whole.
bool exactWholeNumber(std::string_view text, int& out) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;     // the significant digits, whole part and fraction
  long long scale = 0;    // the value is digits * 10^scale
  for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      digits += text[i];
      --scale;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negativeExponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);  // saturates
    scale += negativeExponent ? -exponent : exponent;
  }
  if (i != text.size()) return false;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    out = 0;
    return true;
  }
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  if (scale < 0 || static_cast<long long>(digits.size()) + scale > 10) return false;
  long long value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  for (long long k = 0; k < scale; ++k) value *= 10;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

bool parseIndex(std::string_view text, int& out) {
  text = withoutPlus(text);
  const char* const last = text.data() + text.size();
  int whole = 0;
  const auto [end, error] = std::from_chars(text.data(), last, whole);
  if (error == std::errc() && end == last) {
    out = whole;
    return true;
  }
  // Numerical tools write whole numbers as "3.0" or "3e0"; an index written
  // so must be whole exactly, which a double cannot tell ("3.0000000000000000001"
  // rounds to 3), so the decimal digits themselves are checked.
  double value = 0.0;
  const auto [realEnd, realError] = std::from_chars(text.data(), last, value);
  if ((realError != std::errc() && realError != std::errc::result_out_of_range) ||
      realEnd != last)
    return false;
  return exactWholeNumber(text, out);
}

bool parseFlowValue(std::string_view text, double& out) {
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) return parseFraction(text, slash, out);
  float value = 0.0f;
  if (!parseFloating(text, value) || !std::isfinite(value)) return false;
  out = static_cast<double>(value);
  return true;
}

bool parseReal(std::string_view text, double& out, bool allowInfinity) {
  double value = 0.0;
  if (!parseFloating(text, value) || std::isnan(value)) return false;
  if (std::isinf(value) && !allowInfinity) return false;
  out = value;
  return true;
}

namespace {

bool isDecimalDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Powers of ten, all exact as floats.
constexpr float kExactFloatPow10[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

}  // namespace

const char* leadingIndex(const char* first, const char* last, int& out) {
  const auto [end, error] = std::from_chars(first, last, out);
  return error == std::errc() ? end : nullptr;
}

// "[-]digits[.digits]" with at most 7 digits in all: the digits as a whole
// number (below 2^24) and the power of ten are exact floats, so their one
// quotient is the correctly rounded value std::from_chars gives.  Anything
// else (an exponent, more digits) goes to std::from_chars.
const char* leadingFlowValue(const char* first, const char* last, double& out) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  std::uint32_t whole = 0;
  int digits = 0;
  int decimals = 0;
  for (; p < last && isDecimalDigit(*p); ++p, ++digits) whole = whole * 10u + static_cast<std::uint32_t>(*p - '0');
  if (p < last && *p == '.') {
    for (++p; p < last && isDecimalDigit(*p); ++p, ++digits, ++decimals)
      whole = whole * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  if (digits > 0 && digits <= 7 && (p == last || (*p != 'e' && *p != 'E'))) {
    const float value = static_cast<float>(whole) / kExactFloatPow10[decimals];
    out = static_cast<double>(negative ? -value : value);
    return p;
  }
  float value = 0.0f;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || !std::isfinite(value)) return nullptr;
  out = static_cast<double>(value);
  return end;
}

}  // namespace quorin
