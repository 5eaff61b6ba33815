// Potential and weight tables, one block per component.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "flow.h"
#include "report/maps.h"

namespace quorin {
namespace {

using LabelledValues = std::map<int, std::map<std::string, double>>;

// Reads a leading decimal int as strtol does; false when there is none or it
// does not fit in an int.
bool leadingInt(const std::string& text, long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

// A name of the form p.q (p, q integers, not both 0) is labelled with q - 1;
// any other name is its own label.
std::string weightLabel(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return name;
  const std::size_t next = name.find('.', dot + 1);
  const std::string before = name.substr(0, dot);
  const std::string after = name.substr(dot + 1, next == std::string::npos ? next : next - dot - 1);
  long p = 0;
  long q = 0;
  if (!leadingInt(before, p) || !leadingInt(after, q)) return name;
  if (p == 0 && q == 0) return name;
  return name + "(" + std::to_string(q - 1) + ")";
}

void printBlock(std::map<std::string, double>& values, const std::string& heading, bool sort,
                int headingWidth, int entryWidth) {
  if (sort) {
    showSortedMap(values, heading, headingWidth, entryWidth);
  } else {
    showMap(values, heading, headingWidth, entryWidth);
  }
}

}  // namespace

void Flow::printPotential(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                          int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  LabelledValues copy;
  for (const auto& [c, potentials] : getCompX()) {
    for (const auto& [name, x] : potentials) {
      const auto idx = nameToIdx_.find(name);
      const int index = idx == nameToIdx_.end() ? 0 : idx->second;
      copy[c].emplace(name + "(" + std::to_string(index) + ")", x);
    }
  }
  for (auto& [c, values] : copy) {
    const std::string heading = "Comp_" + std::to_string(c) + " (node -> X)";
    if (!(Xrange_.first == Xrange_.second)) affineMapTransform(values, Xrange_);
    printBlock(values, heading, sort, titleWidth, entryWidth);
    printInconsistency(c, entryWidth - 2);
  }
  std::cout << "\n";
}

void Flow::printWeight(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                       int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  LabelledValues copy;
  for (const auto& [c, weights] : compW_) {
    for (const auto& [name, w] : weights) copy[c].emplace(weightLabel(name), w);
  }
  for (auto& [c, values] : copy) {
    const std::string heading = "Comp_" + std::to_string(c) + " (node -> W)";
    // The unsorted listing is one column narrower than the potential table.
    if (sort) {
      printBlock(values, heading, true, titleWidth, entryWidth);
    } else {
      printBlock(values, heading, false, entryWidth, 8);
    }
    printInconsistency(c, entryWidth - 2);
  }
  std::cout << "\n";
}

}  // namespace quorin
