/*
 * Reads cell text into doubles, writes doubles as text, and tests whether a value fits single
 * precision. parseRatio() builds on parseNumber(), and both report failure as an empty optional,
 * leaving the message to the caller. keepsFlowValue() goes through appendNumber(), so it judges
 * the same text that the flow file gets.
 */
#include "import/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <limits>
#include <system_error>

#include "import/blanks.h"

namespace quorin::importer {

std::optional<double> parseNumber(std::string_view text) {
  text = trimmed(text);
  // from_chars takes no "+"; "+-1" must stay invalid.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Requiring stop == end refuses trailing text such as "12abc"; from_chars also accepts "inf" and
  // "nan", which isfinite refuses.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseRatio(std::string_view text) {
  // Only the first slash splits, so "1/2/3" fails on its second part, "2/3".
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return parseNumber(text);
  const std::optional<double> p = parseNumber(text.substr(0, slash));
  const std::optional<double> q = parseNumber(text.substr(slash + 1));
  if (!p || !q || *q == 0.0) return std::nullopt;
  const double value = *p / *q;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool fitsFlowValue(double value) {
  // strtof rounds values a little above the largest float down to it; the
  // exact bound is half a unit in the last place above.
  const double largest = static_cast<double>(std::numeric_limits<float>::max());
  // Floats just below the largest lie 2^104 apart, so half a step is 2^103. A value exactly on the
  // bound rounds to infinity, hence the strict comparison below.
  const double halfUlp = std::ldexp(1.0, 127 - 24);
  return std::fabs(value) < largest + halfUlp;
}

bool keepsFlowValue(double value) {
  if (value == 0.0) return true;
  std::string text;
  appendNumber(text, value);
  return std::fabs(std::strtof(text.c_str(), nullptr)) >= std::numeric_limits<float>::min();
}

void appendNumber(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string shortNumber(double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace quorin::importer
