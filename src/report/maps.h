// Printing and rescaling of labelled values: a map from label to value, or a
// sequence of (label, value) pairs already in label order.
#pragma once

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "number_text.h"

namespace quorin {

namespace detail {

constexpr std::size_t kReportChunk = 1 << 16;  // bytes of text written at once

// Writes "label -> value" lines, the label right-aligned in `entryWidth`.
template <typename Entries>
void writeEntries(const Entries& entries, int entryWidth) {
  std::string text;
  for (const auto& [label, value] : entries) {
    appendPadded(text, label, entryWidth);
    text += " -> ";
    appendNumber(text, value);
    text += '\n';
    if (text.size() > kReportChunk) {
      std::cout << text;
      text.clear();
    }
  }
  std::cout << text;
}

inline void writeHeading(const std::string& heading, int headingWidth, const char* suffix) {
  if (heading.empty()) return;
  std::string text;
  appendPadded(text, heading, headingWidth);
  text += suffix;
  std::cout << text;
}

}  // namespace detail

template <typename Map>
void showMap(const Map& values, const std::string& heading, int headingWidth, int entryWidth) {
  detail::writeHeading(heading, headingWidth, ":\n");
  detail::writeEntries(values, entryWidth);
}

// Largest value first; equal values with the larger label first.  NaN values
// come last, so that the order stays a strict weak ordering.
template <typename Entries>
void sortByValue(Entries& entries) {
  using Entry = typename Entries::value_type;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const bool aNan = std::isnan(a.second);
    const bool bNan = std::isnan(b.second);
    if (aNan != bNan) return bNan;
    if (!aNan && a.second != b.second) return a.second > b.second;
    return b.first < a.first;
  });
}

template <typename Map>
void showSortedMap(Map values, const std::string& heading, int headingWidth, int entryWidth) {
  detail::writeHeading(heading, headingWidth, " (sorted):\n");
  std::vector<std::pair<std::string, double>> entries(values.begin(), values.end());
  sortByValue(entries);
  detail::writeEntries(entries, entryWidth);
}

// The bounds that `range` gives values from lo to hi: an infinite lower
// (upper) end keeps lo (hi).
inline std::pair<double, double> effectiveRange(std::pair<double, double> range, double lo,
                                                double hi) {
  if (range.first == -std::numeric_limits<double>::infinity()) range.first = lo;
  if (range.second == std::numeric_limits<double>::infinity()) range.second = hi;
  return range;
}

// a + t (b - a) for x at t = (x - lo) / (hi - lo) of the way from lo to hi,
// in a form in which no step overflows for finite values and bounds (the
// differences of bounds near the largest doubles are taken by halves).  The
// extremes map to the bounds exactly.
inline double rescaled(double x, double lo, double hi, double a, double b) {
  if (x == lo) return a;
  if (x == hi) return b;
  const double t = std::isfinite(hi - lo) ? (x - lo) / (hi - lo)
                                          : (x / 2 - lo / 2) / (hi / 2 - lo / 2);
  const double width = b - a;
  if (std::isfinite(width)) return a + t * width;
  const double half = b / 2 - a / 2;
  return a + t * half + t * half;
}

// The smallest and largest value, NaN values left out (+inf and -inf when
// there is none).
template <typename Map>
std::pair<double, double> valueExtremes(const Map& values) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const auto& entry : values) {
    if (std::isnan(entry.second)) continue;
    lo = std::min(lo, entry.second);
    hi = std::max(hi, entry.second);
  }
  return {lo, hi};
}

// Maps the smallest value to range.first and the largest to range.second;
// an infinite end keeps the corresponding extreme.  NaN values take no part
// in the extremes.
template <typename Map>
void affineMapTransform(Map& values, std::pair<double, double> range) {
  const auto [lo, hi] = valueExtremes(values);
  if (lo == hi) return;
  const auto [a, b] = effectiveRange(range, lo, hi);
  for (auto& entry : values) entry.second = rescaled(entry.second, lo, hi, a, b);
}

}  // namespace quorin
