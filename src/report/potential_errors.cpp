// Potentials with their standard errors, for the text report.
#include "report/potential_errors.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "flow.h"
#include "number_text.h"

namespace quorin {
namespace {

struct ErrorRow {
  std::string label;  // name(index)
  std::string value;  // the potential as printed
  double number = 0.0;
  double se = 0.0;
};

// The factor by which the range stretches potential differences (1 without
// a range, or when all potentials are equal and stay as they are).
double printedScale(const ComponentResult& component) {
  if (component.scaled.empty()) return 1.0;
  std::size_t low = component.potentials.size();
  std::size_t high = low;
  for (std::size_t k = 0; k < component.potentials.size(); ++k) {
    const double x = component.potentials[k];
    if (std::isnan(x)) continue;
    if (low == component.potentials.size() || x < component.potentials[low]) low = k;
    if (high == component.potentials.size() || x > component.potentials[high]) high = k;
  }
  if (low == component.potentials.size() || component.potentials[low] == component.potentials[high]) return 1.0;
  return std::fabs((component.scaled[high] - component.scaled[low]) /
                   (component.potentials[high] - component.potentials[low]));
}

std::vector<ErrorRow> errorRows(const Results& results, const ComponentResult& component, bool sort) {
  const double scale = printedScale(component);
  std::vector<ErrorRow> rows(component.vertices.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int v = component.vertices[k];
    ErrorRow& row = rows[k];
    row.label = results.names[static_cast<std::size_t>(v)];
    row.label += '(';
    appendNumber(row.label, v);
    row.label += ')';
    row.number = component.scaled.empty() ? component.potentials[k] : component.scaled[k];
    appendNumber(row.value, row.number);
    row.se = component.se.empty() ? NAN : component.se[k] * scale;
  }
  // The orders of the plain table: by label, or largest value first with
  // ties by the larger label and NaN last.
  std::sort(rows.begin(), rows.end(), [sort](const ErrorRow& a, const ErrorRow& b) {
    if (sort) {
      const bool aNan = std::isnan(a.number);
      const bool bNan = std::isnan(b.number);
      if (aNan != bNan) return bNan;
      if (!aNan && a.number != b.number) return a.number > b.number;
      return b.label < a.label;
    }
    return a.label < b.label;
  });
  return rows;
}

std::string componentText(const Results& results, const ComponentResult& component, bool sort) {
  const bool defined = component.sigma.has_value();
  std::string text = "Comp_" + std::to_string(component.id) + (defined ? " (node -> X ± SE)" : " (node -> X)");
  text += sort ? " (sorted):\n" : ":\n";
  const std::vector<ErrorRow> rows = errorRows(results, component, sort);
  std::size_t width = 0;
  for (const ErrorRow& row : rows) width = std::max(width, row.value.size());
  for (const ErrorRow& row : rows) {
    appendPadded(text, row.label, 9);
    text += " -> ";
    text += row.value;
    if (defined) {
      text.append(width - row.value.size(), ' ');
      text += " ± ";
      appendNumber(text, row.se);
    }
    text += '\n';
  }
  if (!defined) {
    text += " SE undefined: no arc beyond a spanning tree\n";
    return text;
  }
  text += " sigma = ";
  appendNumber(text, *component.sigma);
  text += '\n';
  if (component.seAccuracy) {
    text += " SE estimated from ";
    appendNumber(text, component.seProbes);
    if (std::isfinite(*component.seAccuracy)) {
      text += " random probes: each within ";
      appendNumber(text, std::ceil(*component.seAccuracy * 1e4) / 100);
      text += "% at 95% confidence\n";
    } else {
      text += " random probes: accuracy unknown, the estimate has not settled\n";
    }
  }
  return text;
}

}  // namespace

void printPotentialWithErrors(const Flow& flow, const Results& results, bool sort) {
  std::cout << "  Potential\n  ---------\n";
  for (const ComponentResult& component : results.components) {
    std::cout << componentText(results, component, sort);
    flow.printInconsistency(component.id, 7);
  }
  std::cout << "\n";
}

}  // namespace quorin
