// Printing and rescaling of a map from label to value.
#pragma once

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorin {

template <typename Map>
void showMap(const Map& values, const std::string& heading, int headingWidth, int entryWidth) {
  if (!heading.empty()) {
    std::cout.width(headingWidth);
    std::cout << heading << ":\n";
  }
  for (const auto& [label, value] : values) {
    std::cout.width(entryWidth);
    std::cout << label << " -> " << value << "\n";
  }
}

// Largest value first; equal values with the larger label first.  NaN values
// come last, so that the order stays a strict weak ordering.
template <typename Map>
void showSortedMap(Map values, const std::string& heading, int headingWidth, int entryWidth) {
  if (!heading.empty()) {
    std::cout.width(headingWidth);
    std::cout << heading << " (sorted):\n";
  }
  using Entry = std::pair<typename Map::key_type, typename Map::mapped_type>;
  std::vector<Entry> entries(values.begin(), values.end());
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const bool aNan = std::isnan(a.second);
    const bool bNan = std::isnan(b.second);
    if (aNan != bNan) return bNan;
    if (!aNan && a.second != b.second) return a.second > b.second;
    return b.first < a.first;
  });
  for (const auto& [label, value] : entries) {
    std::cout.width(entryWidth);
    std::cout << label << " -> " << value << "\n";
  }
}

// Maps the smallest value to range.first and the largest to range.second;
// an infinite end keeps the corresponding extreme.  NaN values take no part
// in the extremes.
template <typename Map>
void affineMapTransform(Map& values, std::pair<double, double> range) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const auto& entry : values) {
    if (std::isnan(entry.second)) continue;
    lo = std::min(lo, entry.second);
    hi = std::max(hi, entry.second);
  }
  double a = range.first;
  double b = range.second;
  if (b == std::numeric_limits<double>::infinity()) b = hi;
  if (a == -std::numeric_limits<double>::infinity()) a = lo;
  if (lo == hi) return;
  for (auto& entry : values) entry.second = (entry.second - lo) * (b - a) / (hi - lo) + a;
}

}  // namespace quorin
