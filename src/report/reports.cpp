// Potential and weight tables, one block per component.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow.h"
#include "number_text.h"
#include "report/maps.h"

namespace quorin {
namespace {

// A component's labelled values.  The labels lie back to back in one buffer,
// so that a component of a million vertices costs no allocation per label.
using Entries = std::vector<std::pair<std::string_view, double>>;

class LabelledValues {
 public:
  explicit LabelledValues(std::size_t size) {
    ends_.reserve(size);
    values_.reserve(size);
  }
  // Appends to the label being written; `close` ends it with its value.
  std::string& label() { return text_; }
  void close(double value) {
    ends_.push_back(text_.size());
    values_.push_back(value);
  }
  // By label, ascending; on a repeated label the first entry stays, as in a
  // map filled in label order.
  Entries byLabel() const {
    Entries entries;
    entries.reserve(values_.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      entries.emplace_back(std::string_view(text_).substr(begin, ends_[i] - begin), values_[i]);
      begin = ends_[i];
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  entries.end());
    return entries;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::vector<double> values_;
};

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

// A range whose lower end, once an infinite end has taken the group's own
// extreme, is not below its upper end would print the group's ranking
// reversed or flat: an error.
// {-Inf, Inf} keeps the group as it is and is always valid.
void checkRange(std::pair<double, double> range, int component, const std::vector<int>& nodes,
                const std::vector<double>& potentials) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (range.first == -kInf && range.second == kInf) return;
  double lo = kInf;
  double hi = -kInf;
  for (const int v : nodes) {
    if (std::isnan(potentials[v])) continue;
    lo = std::min(lo, potentials[v]);
    hi = std::max(hi, potentials[v]);
  }
  if (lo > hi) return;  // no potential to rescale
  const auto [a, b] = effectiveRange(range, lo, hi);
  if (a < b) return;
  std::ostringstream message;
  message << "  Wrong range (" << range.first << "," << range.second << ") for Comp_" << component
          << ": its lower bound " << a << " is not below its upper bound " << b << ".\n";
  endRun(std::cout, message.str());
}

void printBlock(Entries& entries, const std::string& heading, bool sort, int headingWidth,
                int entryWidth) {
  if (sort) {
    detail::writeHeading(heading, headingWidth, " (sorted):\n");
    sortByValue(entries);
  } else {
    detail::writeHeading(heading, headingWidth, ":\n");
  }
  detail::writeEntries(entries, entryWidth);
}

}  // namespace

void Flow::checkXrange() const {
  if (Xrange_.first == Xrange_.second) return;
  for (const int c : componentsWithPotentials()) {
    const auto nodes = components_.find(c);
    if (nodes != components_.end()) checkRange(Xrange_, c, nodes->second, X_);
  }
}

void Flow::printPotential(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                          int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  for (const int c : componentsWithPotentials()) {
    const auto nodes = components_.find(c);
    LabelledValues labelled(nodes == components_.end() ? 0 : nodes->second.size());
    if (nodes != components_.end()) {
      for (const int v : nodes->second) {
        std::string& label = labelled.label();
        label += vnames_[v];  // name(index)
        label += '(';
        appendNumber(label, v);
        label += ')';
        labelled.close(X_[v]);
      }
    }
    Entries entries = labelled.byLabel();
    if (!(Xrange_.first == Xrange_.second)) affineMapTransform(entries, Xrange_);
    printBlock(entries, "Comp_" + std::to_string(c) + " (node -> X)", sort, titleWidth,
               entryWidth);
    printInconsistency(c, entryWidth - 2);
  }
  std::cout << "\n";
}

void Flow::printWeight(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                       int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  ensureWeights();
  for (const int c : componentsWithPotentials()) {
    const auto nodes = components_.find(c);
    LabelledValues labelled(nodes == components_.end() ? 0 : nodes->second.size());
    if (nodes != components_.end()) {
      for (const int v : nodes->second) {
        labelled.label() += weightLabel(std::string(vnames_[v]));
        labelled.close(W_[v]);
      }
    }
    Entries entries = labelled.byLabel();
    const std::string heading = "Comp_" + std::to_string(c) + " (node -> W)";
    // The unsorted listing is one column narrower than the potential table.
    if (sort) {
      printBlock(entries, heading, true, titleWidth, entryWidth);
    } else {
      printBlock(entries, heading, false, entryWidth, 8);
    }
    printInconsistency(c, entryWidth - 2);
  }
  std::cout << "\n";
}

}  // namespace quorin
