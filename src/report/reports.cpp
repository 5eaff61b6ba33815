// Potential and weight tables, one block per component.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow.h"
#include "number_text.h"
#include "report/maps.h"
#include "report/tables.h"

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

// The extremes of a component's potentials, for rangeProblem.
std::optional<std::string> rangeProblemOfNodes(std::pair<double, double> range, int component,
                                               const std::vector<int>& nodes, const std::vector<double>& potentials) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double lo = kInf;
  double hi = -kInf;
  for (const int v : nodes) {
    if (std::isnan(potentials[v])) continue;
    lo = std::min(lo, potentials[v]);
    hi = std::max(hi, potentials[v]);
  }
  return rangeProblem(range, component, lo, hi);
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

std::optional<std::string> rangeProblem(std::pair<double, double> range, int component, double lo, double hi) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (range.first == -kInf && range.second == kInf) return std::nullopt;
  if (lo > hi) return std::nullopt;  // no potential to rescale
  const auto [a, b] = effectiveRange(range, lo, hi);
  if (a < b) return std::nullopt;
  std::ostringstream message;
  message << "  Wrong range (" << range.first << "," << range.second << ") for Comp_" << component
          << ": its lower bound " << a << " is not below its upper bound " << b << ".\n";
  return message.str();
}

void Flow::showNumbersOf(std::vector<int> vertexNumbers, int componentShift) {
  shownVertex_ = std::move(vertexNumbers);
  componentShift_ = componentShift;
}

std::optional<std::string> Flow::xrangeProblem() const {
  if (Xrange_.first == Xrange_.second) return std::nullopt;
  for (const int c : componentsWithPotentials()) {
    const auto nodes = components_.find(c);
    if (nodes == components_.end()) continue;
    std::optional<std::string> problem = rangeProblemOfNodes(Xrange_, c + componentShift_, nodes->second, X_);
    if (problem) return problem;
  }
  return std::nullopt;
}

void Flow::checkXrange() const {
  if (const std::optional<std::string> problem = xrangeProblem()) endRun(std::cout, *problem);
}

void Flow::printPotential(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                          int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  for (const int c : componentsWithPotentials()) printPotentialOf(c, sort, titleWidth, entryWidth);
  std::cout << "\n";
}

void Flow::printPotentialOf(int c, bool sort, int titleWidth, int entryWidth) const {
  const auto nodes = components_.find(c);
  LabelledValues labelled(nodes == components_.end() ? 0 : nodes->second.size());
  if (nodes != components_.end()) {
    for (const int v : nodes->second) {
      std::string& label = labelled.label();
      label += vnames_[v];  // name(index)
      label += '(';
      appendNumber(label, shownVertex_.empty() ? v : shownVertex_[static_cast<std::size_t>(v)]);
      label += ')';
      labelled.close(X_[v]);
    }
  }
  Entries entries = labelled.byLabel();
  if (!(Xrange_.first == Xrange_.second)) affineMapTransform(entries, Xrange_);
  printBlock(entries, "Comp_" + std::to_string(c + componentShift_) + " (node -> X)", sort, titleWidth,
             entryWidth);
  printInconsistency(c, entryWidth - 2);
}

void Flow::printWeight(const std::string& title, bool sort, bool /*flag*/, int titleWidth,
                       int entryWidth) const {
  if (!title.empty()) std::cout << title << "\n";
  for (const int c : componentsWithPotentials()) printWeightOf(c, sort, titleWidth, entryWidth);
  std::cout << "\n";
}

void Flow::printWeightOf(int c, bool sort, int titleWidth, int entryWidth) const {
  ensureWeights();
  const auto nodes = components_.find(c);
  LabelledValues labelled(nodes == components_.end() ? 0 : nodes->second.size());
  if (nodes != components_.end()) {
    for (const int v : nodes->second) {
      labelled.label() += weightLabel(std::string(vnames_[v]));
      labelled.close(W_[v]);
    }
  }
  Entries entries = labelled.byLabel();
  const std::string heading = "Comp_" + std::to_string(c + componentShift_) + " (node -> W)";
  // The unsorted listing is one column narrower than the potential table.
  if (sort) {
    printBlock(entries, heading, true, titleWidth, entryWidth);
  } else {
    printBlock(entries, heading, false, entryWidth, 8);
  }
  printInconsistency(c, entryWidth - 2);
}

}  // namespace quorin
