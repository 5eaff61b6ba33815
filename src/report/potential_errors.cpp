// Potentials with their standard errors, for the text report.
#include "report/potential_errors.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "flow.h"
#include "number_text.h"
#include "report_text.h"
#include "solve/scaling.h"

namespace quorin {
namespace {

// Builds the text block of a component's potentials with their standard errors, and prints one for
// each component of a result. Rows are made first: a label, the potential as text and number, and
// an error converted to the printed units. They are then sorted, and the widest value text is
// measured before any row is written, since the errors line up behind it. The heading, row and
// footer functions only append or return text, so a caller holding its rows elsewhere can assemble
// the same block.
struct ErrorRow {
  std::string label;  // name(index)
  std::string value;  // the potential as printed
  double number = 0.0;
  double se = 0.0;
};

// The standard error `se` of the component's vertex in the units printed:
// stretched as the range stretches potential differences (as it is without
// a range, or when all potentials are equal and stay as they are).
class PrintedError {
 public:
  // Finds the positions of the smallest and largest potential, with size() standing for "none
  // yet". Returning early leaves all four bounds at 0, so errorInRange sees lo == hi and hands the
  // error back unchanged.
  explicit PrintedError(const ComponentResult& component) {
    if (component.scaled.empty()) return;
    std::size_t low = component.potentials.size();
    std::size_t high = low;
    for (std::size_t k = 0; k < component.potentials.size(); ++k) {
      const double x = component.potentials[k];
      if (std::isnan(x)) continue;
      if (low == component.potentials.size() || x < component.potentials[low]) low = k;
      if (high == component.potentials.size() || x > component.potentials[high]) high = k;
    }
    // Still at size() means that every potential is NaN or there are none; indexing with it would
    // read past the end.
    if (low == component.potentials.size()) return;
    lo_ = component.potentials[low];
    hi_ = component.potentials[high];
    // The scaled ends are read at the positions of the raw extremes, not searched for, so both
    // pairs describe the same two vertices.
    scaledLo_ = component.scaled[low];
    scaledHi_ = component.scaled[high];
  }

  double operator()(double se) const { return errorInRange(se, lo_, hi_, scaledLo_, scaledHi_); }

 private:
  double lo_ = 0.0;
  double hi_ = 0.0;
  double scaledLo_ = 0.0;
  double scaledHi_ = 0.0;
};

std::vector<ErrorRow> errorRows(const ComponentResult& component,
                                const std::function<const std::string&(std::size_t)>& nameOf, bool sort) {
  const PrintedError printed(component);
  std::vector<ErrorRow> rows(component.vertices.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int v = component.vertices[k];
    ErrorRow& row = rows[k];
    // nameOf takes the position k within the component, while the number in parentheses is the
    // vertex v itself.
    row.label = nameOf(k);
    row.label += '(';
    appendNumber(row.label, v);
    row.label += ')';
    row.number = component.scaled.empty() ? component.potentials[k] : component.scaled[k];
    appendNumber(row.value, row.number);
    row.se = component.se.empty() ? NAN : printed(component.se[k]);
  }
  // The orders of the plain table: by label, or largest value first with
  // ties by the larger label and NaN last.
  std::sort(rows.begin(), rows.end(), [sort](const ErrorRow& a, const ErrorRow& b) {
    if (sort) {
      const bool aNan = std::isnan(a.number);
      const bool bNan = std::isnan(b.number);
      // NaN has to be settled before the numeric comparison: it compares false with everything,
      // which would break the strict ordering std::sort requires.
      if (aNan != bNan) return bNan;
      if (!aNan && a.number != b.number) return a.number > b.number;
      return b.label < a.label;
    }
    // Labels compare as text, so "a(10)" comes before "a(2)".
    return a.label < b.label;
  });
  return rows;
}

}  // namespace

std::string errorTableHeading(int id, bool defined, bool sort) {
  std::string text = reportText::blockHeading(id, defined ? "X ± SE" : "X");
  text += sort ? " (sorted):\n" : ":\n";
  return text;
}

void appendErrorRow(std::string& text, const std::string& label, const std::string& value, std::size_t width,
                    bool defined, double se) {
  appendPadded(text, label, 9);
  text += " -> ";
  text += value;
  if (defined) {
    // The subtraction is unsigned, so width must be at least value.size().
    text.append(width - value.size(), ' ');
    text += " ± ";
    appendNumber(text, se);
  }
  text += '\n';
}

std::string errorTableFooter(const std::optional<double>& sigma, const std::optional<double>& accuracy,
                             int probes) {
  if (!sigma) return " SE undefined: no arc beyond a spanning tree\n";
  std::string text = " sigma = ";
  appendNumber(text, *sigma);
  text += '\n';
  if (accuracy) {
    text += " SE estimated from ";
    appendNumber(text, probes);
    if (std::isfinite(*accuracy)) {
      text += " random probes: each within ";
      // Rounds up to two decimals of a percent, so the stated bound is not too small: 0.01234
      // gives 123.4, then 124, printed as 1.24.
      appendNumber(text, std::ceil(*accuracy * 1e4) / 100);
      text += "% at 95% confidence\n";
    } else {
      text += " random probes: accuracy unknown, the estimate has not settled\n";
    }
  }
  return text;
}

double errorInRange(double se, double lo, double hi, double scaledLo, double scaledHi) {
  // Equal ends would divide by zero below.
  if (lo == hi) return se;
  // For potentials 0 to 10 mapped onto 0 to 1 the stretch is 0.1, and an error of 0.5 becomes
  // 0.05.
  const double stretch = std::fabs((scaledHi - scaledLo) / (hi - lo));
  const double plain = se * stretch;
  // With lo = -1e308 and hi = 1e308 the difference is infinite and the stretch 0, which is not
  // normal, so the slower path is taken. An infinite or NaN se gains nothing from it and returns
  // here.
  if ((std::isnormal(stretch) && std::isnormal(plain)) || !std::isfinite(se)) return plain;
  // The stretch or the product overflowed or lost digits: the same value
  // from the binary parts of the differences, rounded once at the end.
  if (se == 0.0 || scaledLo == scaledHi) return 0.0;
  return std::fabs(productQuotient(binaryParts(se), differenceParts(scaledHi, scaledLo), differenceParts(hi, lo)));
}

std::string componentErrorsText(const ComponentResult& component,
                                const std::function<const std::string&(std::size_t)>& nameOf, bool sort) {
  const bool defined = component.sigma.has_value();
  std::string text = errorTableHeading(component.id, defined, sort);
  const std::vector<ErrorRow> rows = errorRows(component, nameOf, sort);
  std::size_t width = 0;
  for (const ErrorRow& row : rows) width = std::max(width, row.value.size());
  for (const ErrorRow& row : rows) appendErrorRow(text, row.label, row.value, width, defined, row.se);
  return text + errorTableFooter(component.sigma, component.seAccuracy, component.seProbes);
}

void printPotentialBlocksWithErrors(const Flow& flow, const Results& results, bool sort) {
  for (const ComponentResult& component : results.components) {
    // The explicit return type keeps this a reference into results.names; a deduced one would
    // return a temporary copy.
    const auto nameOf = [&](std::size_t k) -> const std::string& {
      return results.names[static_cast<std::size_t>(component.vertices[k])];
    };
    std::cout << componentErrorsText(component, nameOf, sort);
    flow.printInconsistency(component.id, 7);
  }
}

}  // namespace quorin
