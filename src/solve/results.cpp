#include "solve/results.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "flow.h"

namespace quorin {

std::vector<int> rankDescending(const std::vector<double>& values) {
  std::vector<std::size_t> order;
  order.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isnan(values[i])) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
  std::vector<int> ranks(values.size(), 0);
  rankRuns(
      order.size(), [&](std::size_t k) { return values[order[k]]; }, 0, 0,
      [&](std::size_t k, int rank) { ranks[order[k]] = rank; });
  return ranks;
}

std::pair<double, double> effectiveRange(std::pair<double, double> range, double lo, double hi) {
  if (range.first == -std::numeric_limits<double>::infinity()) range.first = lo;
  if (range.second == std::numeric_limits<double>::infinity()) range.second = hi;
  return range;
}

// a + t (b - a) for x at t = (x - lo) / (hi - lo) of the way from lo to hi.
// While every step stays a normal number it is evaluated in the order
// (x - lo) (b - a) / (hi - lo) + a; otherwise t is formed first and the
// differences of values or bounds near the largest doubles are taken by
// halves, so that no step overflows or underflows for finite values and
// bounds.  The extremes map to the bounds exactly.
double rescaled(double x, double lo, double hi, double a, double b) {
  if (x == lo) return a;
  if (x == hi) return b;
  const double span = hi - lo;
  const double width = b - a;
  const double product = (x - lo) * width;
  if (std::isfinite(span) && std::isnormal(product)) return product / span + a;
  const double t = std::isfinite(span) ? (x - lo) / span : (x / 2 - lo / 2) / (hi / 2 - lo / 2);
  if (std::isfinite(width)) return a + t * width;
  const double half = b / 2 - a / 2;
  return a + t * half + t * half;
}

std::vector<double> scaleToRange(const std::vector<double>& values, std::pair<double, double> range) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const double x : values) {
    if (std::isnan(x)) continue;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return scaleToRange(values, range, lo, hi);
}

std::vector<double> scaleToRange(const std::vector<double>& values, std::pair<double, double> range, double lo,
                                 double hi) {
  std::vector<double> scaled = values;
  if (lo == hi) return scaled;
  const auto [a, b] = effectiveRange(range, lo, hi);
  for (double& x : scaled) x = rescaled(x, lo, hi, a, b);
  return scaled;
}

namespace {

ResultSettings settingsOf(const Flow& flow, bool logflow) {
  ResultSettings settings;
  settings.aggregation = flow.getAggmethod();
  settings.base = flow.getBase();
  if (flow.getFlownorm() > 0) settings.flownorm = flow.getFlownorm();
  const std::pair<double, double> range = flow.getXrange();
  if (!(range.first == range.second)) settings.range = range;
  settings.logflow = logflow;
  return settings;
}

ComponentResult componentResult(const Flow& flow, int c, const ResultSettings& settings) {
  ComponentResult result;
  result.id = c;
  result.vertices = flow.getComponents().at(c);
  const std::vector<double>& x = flow.getX();
  const std::vector<double>& w = flow.getW();
  result.potentials.reserve(result.vertices.size());
  result.weights.reserve(result.vertices.size());
  for (const int v : result.vertices) {
    result.potentials.push_back(x[static_cast<std::size_t>(v)]);
    result.weights.push_back(w[static_cast<std::size_t>(v)]);
  }
  if (settings.range) result.scaled = scaleToRange(result.potentials, *settings.range);
  result.ranks = rankDescending(result.potentials);
  const auto inc = flow.getIncIdx().find(c);
  result.inconsistencyIndex =
      inc == flow.getIncIdx().end() ? std::numeric_limits<double>::quiet_NaN() : inc->second;
  result.inconsistencyDeg = std::isnan(result.inconsistencyIndex) ? result.inconsistencyIndex
                                                                  : flow.inconsistencyAngle(c);
  result.critical = criticalValues(result.vertices.size());
  result.arcs = flow.componentArcs(c).size();
  result.solver = flow.solverFacts(c);
  return result;
}

}  // namespace

std::optional<CriticalValues> criticalValues(std::size_t size) {
  if (size < 4 || size > 15) return std::nullopt;
  const int n = static_cast<int>(size);
  return CriticalValues{Flow::getIncIdx_05(n), Flow::getIncIdx_10(n)};
}

// Vertices of a component that was not solved (a single vertex) count as
// isolated: they have no potential.
Results collectResults(const Flow& flow, bool logflow) {
  Results results;
  results.flowName = flow.getName();
  results.names = flow.getVnames();
  results.settings = settingsOf(flow, logflow);
  const std::vector<int> solved = flow.componentsWithPotentials();
  results.components.reserve(solved.size());
  std::vector<bool> placed(results.names.size(), false);
  for (const int c : solved) {
    results.components.push_back(componentResult(flow, c, results.settings));
    for (const int v : results.components.back().vertices) placed[static_cast<std::size_t>(v)] = true;
  }
  for (std::size_t v = 0; v < placed.size(); ++v)
    if (!placed[v]) results.isolated.push_back(static_cast<int>(v));
  return results;
}

}  // namespace quorin
