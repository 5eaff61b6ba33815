// Potential and weight tables, one block per component.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "flow.h"
#include "number_text.h"
#include "parallel.h"
#include "report/maps.h"
#include "report/tables.h"
#include "report_text.h"
#include "solve/results.h"

namespace quorin {
namespace {

// The labels of a component's vertices, each the vertex name followed by a
// short suffix made from the vertex, compared as whole texts without being
// built: a component of ten million vertices is put in label order through
// 4 bytes per vertex, not a copy of every label.
constexpr std::size_t kSuffixMax = kNumberTextMax + 2;  // "(" number ")"

struct Suffix {
  char text[kSuffixMax];
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};

// Byte-wise comparison, as std::string_view orders: < 0, 0 or > 0.
int compareBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0)
    if (const int c = std::memcmp(a.data(), b.data(), common)) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// `SuffixOf(v, suffix)` fills the suffix of vertex v.
template <typename SuffixOf>
class ComponentLabels {
 public:
  // `lead`: the first byte of every suffix, or 0 when a suffix may be empty
  // or start otherwise.
  ComponentLabels(const NameList& names, const std::vector<int>& nodes, SuffixOf suffixOf, char lead)
      : names_(names.view()), nodes_(nodes.data()), size_(nodes.size()), suffixOf_(suffixOf), lead_(lead) {}

  std::size_t size() const { return size_; }
  int vertex(std::uint32_t i) const { return nodes_[i]; }
  std::string_view name(std::uint32_t i) const { return names_[static_cast<std::size_t>(nodes_[i])]; }
  Suffix suffix(std::uint32_t i) const {
    Suffix suffix;
    suffixOf_(nodes_[i], suffix);
    return suffix;
  }

  // The labels of the i-th and j-th vertices compared; the suffixes are
  // made only when one name begins the other.
  int compare(std::uint32_t i, std::uint32_t j) const {
    const std::string_view a = name(i);
    const std::string_view b = name(j);
    const std::size_t common = std::min(a.size(), b.size());
    // Names are short: a plain loop beats a call of memcmp.
    std::size_t k = 0;
    while (k < common && a[k] == b[k]) ++k;
    if (k < common) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
    if (a.size() == b.size()) return compareBytes(suffix(i).view(), suffix(j).view());
    // One name begins the other: most often the longer one goes on with a
    // byte other than the suffixes' first, which decides.
    const char next = a.size() < b.size() ? b[common] : a[common];
    if (lead_ != 0 && next != lead_) {
      const bool shorterFirst = static_cast<unsigned char>(lead_) < static_cast<unsigned char>(next);
      return (a.size() < b.size()) == shorterFirst ? -1 : 1;
    }
    if (a.size() < b.size()) return compareWithRest(suffix(i).view(), b.substr(common), j);
    return -compareWithRest(suffix(j).view(), a.substr(common), i);
  }

  // Positions [0, size) in label order; of equal labels only the first
  // position stays, as a map filled in position order keeps it.
  std::vector<std::uint32_t> byLabel() const {
    std::vector<std::uint32_t> order(size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto less = [this](std::uint32_t i, std::uint32_t j) {
      const int c = compare(i, j);
      return c < 0 || (c == 0 && i < j);
    };
    if (!everyNeighbourPair(order.size(), [&](std::size_t a, std::size_t b) { return less(order[a], order[b]); }))
      parallelSort(order, less);
    const auto same = [this](std::uint32_t i, std::uint32_t j) { return compare(i, j) == 0; };
    if (!everyNeighbourPair(order.size(), [&](std::size_t a, std::size_t b) { return !same(order[a], order[b]); }))
      order.erase(std::unique(order.begin(), order.end(), same), order.end());
    return order;
  }

 private:
  // `text` against rest + the j-th suffix, for a non-empty rest.
  int compareWithRest(std::string_view text, std::string_view rest, std::uint32_t j) const {
    if (text.size() <= rest.size()) {
      const int c = compareBytes(text, rest.substr(0, text.size()));
      if (c != 0) return c;
      return text.size() < rest.size() || suffix(j).size != 0 ? -1 : 0;
    }
    const int c = compareBytes(text.substr(0, rest.size()), rest);
    if (c != 0) return c;
    return compareBytes(text.substr(rest.size()), suffix(j).view());
  }

  NameList::View names_;
  const int* nodes_;
  std::size_t size_;
  SuffixOf suffixOf_;
  char lead_;
};

// Reads a leading decimal int as strtol does; false when there is none or it
// does not fit in an int.
bool leadingInt(const std::string& text, long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

// The part weightLabel adds to a name.
void weightSuffix(std::string_view name, Suffix& suffix) {
  const std::string label = weightLabel(std::string(name));
  suffix.size = label.size() - name.size();
  std::memcpy(suffix.text, label.data() + name.size(), suffix.size);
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

// Maps values as affineMapTransform maps a table's values: by the smallest
// and largest of them onto `range`; the identity for an empty range or equal
// values.
class RangeMap {
 public:
  template <typename Labels>
  RangeMap(std::pair<double, double> range, const Labels& labels, const std::vector<std::uint32_t>& order,
           const std::vector<double>& values) {
    if (range.first == range.second) return;
    lo_ = std::numeric_limits<double>::infinity();
    hi_ = -lo_;
    for (const std::uint32_t i : order) {
      const double x = values[static_cast<std::size_t>(labels.vertex(i))];
      if (std::isnan(x)) continue;
      lo_ = std::min(lo_, x);
      hi_ = std::max(hi_, x);
    }
    if (lo_ == hi_) return;
    std::tie(a_, b_) = effectiveRange(range, lo_, hi_);
    active_ = true;
  }
  double operator()(double x) const { return active_ ? rescaled(x, lo_, hi_, a_, b_) : x; }

 private:
  bool active_ = false;
  double lo_ = 0.0, hi_ = 0.0, a_ = 0.0, b_ = 0.0;
};

// Writes the heading and the "label -> value" lines of the labels in
// `order` (label order), sorted as sortByValue sorts on request.
template <typename Labels>
void printBlock(const Labels& labels, std::vector<std::uint32_t>& order, const std::vector<double>& values,
                const RangeMap& map, const std::string& heading, bool sort, int headingWidth, int entryWidth) {
  const auto value = [&](std::uint32_t i) { return map(values[static_cast<std::size_t>(labels.vertex(i))]); };
  if (sort) {
    detail::writeHeading(heading, headingWidth, " (sorted):\n");
    parallelSort(order, [&](std::uint32_t i, std::uint32_t j) {
      const double a = value(i);
      const double b = value(j);
      const bool aNan = std::isnan(a);
      const bool bNan = std::isnan(b);
      if (aNan != bNan) return bNan;
      if (!aNan && a != b) return a > b;
      return labels.compare(j, i) < 0;
    });
  } else {
    detail::writeHeading(heading, headingWidth, ":\n");
  }
  writeInBlocks(std::cout, order.size(), 4096, [&](TextBuffer& text, std::size_t k) {
    const std::uint32_t i = order[k];
    detail::addEntry(text, labels.name(i), labels.suffix(i).view(), value(i), entryWidth);
  });
}

const std::vector<int> kNoNodes;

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
  const auto suffixOf = [this](int v, Suffix& suffix) {  // name(index)
    char* out = suffix.text;
    *out++ = '(';
    out = writeNumber(out, shownVertex_.empty() ? v : shownVertex_[static_cast<std::size_t>(v)]);
    *out++ = ')';
    suffix.size = static_cast<std::size_t>(out - suffix.text);
  };
  const ComponentLabels labels(vnames_, nodes == components_.end() ? kNoNodes : nodes->second, suffixOf, '(');
  std::vector<std::uint32_t> order = labels.byLabel();
  const RangeMap map(Xrange_, labels, order, X_);
  printBlock(labels, order, X_, map, reportText::blockHeading(c + componentShift_, "X"), sort,
             titleWidth, entryWidth);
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
  const auto suffixOf = [this](int v, Suffix& suffix) { weightSuffix(vnames_[static_cast<std::size_t>(v)], suffix); };
  const ComponentLabels labels(vnames_, nodes == components_.end() ? kNoNodes : nodes->second, suffixOf, 0);
  std::vector<std::uint32_t> order = labels.byLabel();
  const RangeMap map({0.0, 0.0}, labels, order, W_);
  const std::string heading = reportText::blockHeading(c + componentShift_, "W");
  // The unsorted listing is one column narrower than the potential table.
  if (sort) {
    printBlock(labels, order, W_, map, heading, true, titleWidth, entryWidth);
  } else {
    printBlock(labels, order, W_, map, heading, false, entryWidth, 8);
  }
  printInconsistency(c, entryWidth - 2);
}

}  // namespace quorin
