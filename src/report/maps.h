// Printing and rescaling of labelled values: a map from label to value, or a
// sequence of (label, value) pairs already in label order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "number_text.h"
#include "parallel.h"
#include "solve/results.h"

namespace quorin {

namespace detail {

constexpr std::size_t kReportChunk = 1 << 16;  // bytes of text written at once

// Adds a "label -> value" line, the label (`label` followed by `more`)
// right-aligned in `entryWidth`.
inline void addEntry(TextBuffer& text, std::string_view label, std::string_view more, double value,
                     int entryWidth) {
  const std::size_t size = label.size() + more.size();
  const auto width = static_cast<std::size_t>(std::max(entryWidth, 0));
  char* out = text.room(std::max(size, width) + 5 + kNumberTextMax);
  if (size < width) {
    std::memset(out, ' ', width - size);
    out += width - size;
  }
  if (!label.empty()) std::memcpy(out, label.data(), label.size());
  out += label.size();
  if (!more.empty()) std::memcpy(out, more.data(), more.size());
  out += more.size();
  std::memcpy(out, " -> ", 4);
  out = writeNumber(out + 4, value);
  *out++ = '\n';
  text.done(out);
}

inline void addEntry(TextBuffer& text, std::string_view label, double value, int entryWidth) {
  addEntry(text, label, {}, value, entryWidth);
}

// Writes "label -> value" lines.
template <typename Entries>
void writeEntries(const Entries& entries, int entryWidth) {
  TextBuffer text;
  for (const auto& [label, value] : entries) {
    addEntry(text, label, value, entryWidth);
    if (text.size() > kReportChunk) {
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The same for pairs held in order, formatted in blocks on the threads.
template <typename Label>
void writeEntries(const std::vector<std::pair<Label, double>>& entries, int entryWidth) {
  writeInBlocks(std::cout, entries.size(), 4096, [&](TextBuffer& text, std::size_t i) {
    addEntry(text, entries[i].first, entries[i].second, entryWidth);
  });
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
struct ByValueDescending {
  template <typename Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    const bool aNan = std::isnan(a.second);
    const bool bNan = std::isnan(b.second);
    if (aNan != bNan) return bNan;
    if (!aNan && a.second != b.second) return a.second > b.second;
    return b.first < a.first;
  }
};

template <typename Entries>
void sortByValue(Entries& entries) {
  std::sort(entries.begin(), entries.end(), ByValueDescending());
}

template <typename Map>
void showSortedMap(Map values, const std::string& heading, int headingWidth, int entryWidth) {
  detail::writeHeading(heading, headingWidth, " (sorted):\n");
  std::vector<std::pair<std::string, double>> entries(values.begin(), values.end());
  sortByValue(entries);
  detail::writeEntries(entries, entryWidth);
}

// Maps the smallest value to range.first and the largest to range.second,
// as scaleToRange does for the results of a run.
template <typename Map>
void affineMapTransform(Map& values, std::pair<double, double> range) {
  std::vector<double> plain;
  plain.reserve(values.size());
  for (const auto& entry : values) plain.push_back(entry.second);
  const std::vector<double> scaled = scaleToRange(plain, range);
  std::size_t i = 0;
  for (auto& entry : values) entry.second = scaled[i++];
}

}  // namespace quorin
