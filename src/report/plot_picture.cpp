/*
 * Reduces the results of a run to the small value that a plot is drawn from. plotPictureOf picks
 * the positions of the components to draw, condenses the ids of the rest into runs, and has
 * plotPanelOf build one panel per pick. Within a panel the order matters: the listed rows come
 * first, the axis is then widened by their error bars, and the histogram is counted on that
 * finished axis. Rows are chosen as local indices, positions in a component's own vectors, and
 * become vertex numbers only to look up names and break ties.
 */
#include "report/plot_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "solve/scaling.h"

namespace quorin {

std::vector<std::size_t> plottedComponents(const std::vector<std::size_t>& sizes, const PlotLimits& limits) {
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (order.size() <= limits.components) return order;
  // Stability settles ties in favour of the earlier position. Sizes {3, 9, 3, 5} with a limit of 3
  // order as 1, 3, 0, 2; position 2 is cut and the final sort gives {0, 1, 3}.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  order.resize(limits.components);
  std::sort(order.begin(), order.end());
  return order;
}

std::vector<std::size_t> plottedComponents(const Results& results, const PlotLimits& limits) {
  std::vector<std::size_t> sizes;
  sizes.reserve(results.components.size());
  for (const ComponentResult& c : results.components) sizes.push_back(c.vertices.size());
  return plottedComponents(sizes, limits);
}

std::vector<std::pair<int, int>> leftOutRuns(const std::vector<int>& ids, const std::vector<std::size_t>& drawn,
                                             const PlotLimits& limits) {
  std::vector<bool> isDrawn(ids.size(), false);
  for (const std::size_t k : drawn) isDrawn[k] = true;
  std::vector<std::pair<int, int>> runs;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (isDrawn[k]) continue;
    // A drawn component breaks a run by leaving a gap in the ids: with ids 1 to 6 and positions 0
    // and 3 drawn, the runs are (2, 3) and (5, 6).
    if (!runs.empty() && runs.back().second + 1 == ids[k]) {
      runs.back().second = ids[k];
    } else {
      // Tested only when a new run would start, so the extra run beyond the limit is still
      // extended to its full length before the loop stops.
      if (runs.size() > limits.leftOutRuns) break;
      runs.emplace_back(ids[k], ids[k]);
    }
  }
  return runs;
}

bool listsEndsOnly(std::size_t n, const PlotLimits& limits) {
  // The second condition keeps the two ends from overlapping and leaves at least one row between
  // them, whatever limits the caller passes; listedRows relies on it for its iterator arithmetic.
  return n > limits.graphVertices && n > 2 * limits.listed;
}

bool beforeInRank(double pa, int va, double pb, int vb) {
  // A number goes before a NaN. Without this test a NaN would seem equivalent to every number,
  // which breaks the strict weak ordering that std::sort requires.
  if (std::isnan(pa) != std::isnan(pb)) return std::isnan(pb);
  if (pa != pb) return pa > pb;
  return va < vb;
}

// The ends of the axis stay finite: the bars of potentials near the largest
// doubles may reach beyond them, and those are drawn to the axis's end.
std::pair<double, double> plotAxis(double lo, double hi, const PlotPanel& panel) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const auto widen = [&](const std::vector<PlotRow>& rows) {
    for (const PlotRow& row : rows) {
      const double half = 1.96 * row.se;
      // Rows with an unknown standard error add nothing here; their finite potentials already lie
      // within the lo and hi passed in.
      if (!std::isfinite(row.potential) || !std::isfinite(half)) continue;
      lo = std::min(lo, std::max(-kLargest, row.potential - half));
      hi = std::max(hi, std::min(kLargest, row.potential + half));
    }
  };
  widen(panel.top);
  widen(panel.bottom);
  if (!(lo <= hi)) return {-1.0, 1.0};
  const auto padded = [&](double pad) {
    return std::make_pair(std::max(-kLargest, lo - pad), std::min(kLargest, hi + pad));
  };
  // Equal ends: 1 either side, or a share of their magnitude where 1 is lost
  // in rounding.
  if (lo == hi) return padded(lo - 1.0 == lo ? 0.04 * std::fabs(lo) : 1.0);
  // The margin is 4% of the range: 0 to 10 becomes -0.4 to 10.4. Where hi - lo overflows, scaling
  // each end first keeps the margin finite.
  return padded(std::isfinite(hi - lo) ? 0.04 * (hi - lo) : 0.04 * hi - 0.04 * lo);
}

void addToHistogram(std::vector<std::size_t>& bins, const std::vector<double>& potentials, double axisLo,
                    double axisHi) {
  for (const double p : potentials) {
    if (!std::isfinite(p)) continue;
    const double at = fractionBetween(p, axisLo, axisHi) * kPlotBins;
    // A potential at axisHi gives 40 and is clamped into the last bin, 39; on an axis from 0 to
    // 10, 2.6 gives 10.4 and lands in bin 10. Counts are added to what `bins` already holds, so
    // the caller sizes and zeroes it.
    ++bins[static_cast<std::size_t>(std::clamp(at, 0.0, kPlotBins - 1.0))];
  }
}

// Helpers live in a namespace of their own: the report library compiles as
// one unit, where anonymous namespaces of its files meet.
namespace plotpicture {
namespace {

// Local indices of the listed rows of `c`, in rank order: all of them, or
// the first and the last `limits.listed`.
void listedRows(const ComponentResult& c, bool large, const PlotLimits& limits, std::vector<std::size_t>& top,
                std::vector<std::size_t>& bottom) {
  const std::size_t n = c.vertices.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto before = [&c](std::size_t a, std::size_t b) {
    return beforeInRank(c.potentials[a], c.vertices[a], c.potentials[b], c.vertices[b]);
  };
  if (!large) {
    std::sort(order.begin(), order.end(), before);
    top = std::move(order);
    return;
  }
  // Only the ends are ordered: a large component may have millions of rows.
  const auto topEnd = order.begin() + static_cast<std::ptrdiff_t>(limits.listed);
  std::partial_sort(order.begin(), topEnd, order.end(), before);
  const auto bottomEnd = topEnd + static_cast<std::ptrdiff_t>(limits.listed);
  // The reversed comparison brings the last rows to the front of the remainder, worst first, and
  // the reverse below restores rank order. With rows a to f in rank order and 2 listed, this
  // yields f, e and then e, f.
  std::partial_sort(topEnd, bottomEnd, order.end(), [&](std::size_t a, std::size_t b) { return before(b, a); });
  top.assign(order.begin(), topEnd);
  bottom.assign(topEnd, bottomEnd);
  std::reverse(bottom.begin(), bottom.end());
}

std::vector<PlotRow> rowsOf(const ComponentResult& c, const std::vector<std::string>& names,
                            const std::vector<std::size_t>& locals) {
  std::vector<PlotRow> rows;
  rows.reserve(locals.size());
  for (const std::size_t local : locals) {
    PlotRow row;
    row.name = names[static_cast<std::size_t>(c.vertices[local])];
    row.potential = c.potentials[local];
    // Standard errors and ranks may be absent or shorter than the potentials; NaN and 0 mark the
    // missing ones.
    row.se = local < c.se.size() ? c.se[local] : std::numeric_limits<double>::quiet_NaN();
    row.rank = local < c.ranks.size() ? c.ranks[local] : 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The arcs of a component that lists every row, by row.
void addGraph(PlotPanel& panel, const ComponentResult& c, const ResultArcs& arcs,
              const std::vector<std::size_t>& top) {
  panel.graph = true;
  panel.graphTotal = arcs.total;
  panel.largestValue = arcs.largestValue;
  // Inverts `top`, from row to local index, into local index to row. With vertices {2, 5, 9} and
  // top {2, 0, 1}, vertex 9 has local index 2 and so row 0. The search does not check for a match,
  // so both ends of every arc must be vertices of `c`.
  std::vector<std::size_t> rowOfLocal(c.vertices.size(), 0);
  for (std::size_t k = 0; k < top.size(); ++k) rowOfLocal[top[k]] = k;
  // Components list their vertices ascending.
  const auto rowOf = [&](int vertex) {
    return rowOfLocal[static_cast<std::size_t>(std::lower_bound(c.vertices.begin(), c.vertices.end(), vertex) -
                                               c.vertices.begin())];
  };
  panel.graphArcs.reserve(arcs.value.size());
  for (std::size_t k = 0; k < arcs.value.size(); ++k)
    panel.graphArcs.push_back({rowOf(arcs.tail[k]), rowOf(arcs.head[k]), arcs.value[k]});
}

}  // namespace
}  // namespace plotpicture

PlotPanel plotPanelOf(const ComponentResult& c, const std::vector<std::string>& names, const ResultArcs* arcs,
                      const PlotLimits& limits) {
  PlotPanel panel;
  panel.id = c.id;
  panel.vertices = c.vertices.size();
  panel.arcs = c.arcs;
  panel.inconsistencyDeg = c.inconsistencyIndex;
  panel.withSe = !c.se.empty();
  panel.large = listsEndsOnly(c.vertices.size(), limits);
  std::vector<std::size_t> top;
  std::vector<std::size_t> bottom;
  plotpicture::listedRows(c, panel.large, limits, top, bottom);
  panel.top = plotpicture::rowsOf(c, names, top);
  panel.bottom = plotpicture::rowsOf(c, names, bottom);
  // Starting from an inverted range leaves lo > hi when no potential is finite, which plotAxis
  // answers with -1 to 1.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const double p : c.potentials) {
    if (!std::isfinite(p)) continue;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  // Has to follow the filling of panel.top and panel.bottom, since plotAxis reads the error bars
  // from them.
  std::tie(panel.axisLo, panel.axisHi) = plotAxis(lo, hi, panel);
  if (panel.large) {
    panel.bins.assign(kPlotBins, 0);
    addToHistogram(panel.bins, c.potentials, panel.axisLo, panel.axisHi);
  } else if (arcs != nullptr && arcs->total > 0) {
    plotpicture::addGraph(panel, c, *arcs, top);
  }
  return panel;
}

PlotPicture plotPictureOf(const Results& results, const std::vector<ResultArcs>& arcs, const PlotLimits& limits) {
  PlotPicture picture;
  picture.flowName = results.flowName;
  picture.componentCount = results.components.size();
  const std::vector<std::size_t> drawn = plottedComponents(results, limits);
  std::vector<int> ids;
  ids.reserve(results.components.size());
  for (const ComponentResult& c : results.components) ids.push_back(c.id);
  picture.leftOut = leftOutRuns(ids, drawn, limits);
  picture.isolatedCount = results.isolated.size();
  for (std::size_t k = 0; k < results.isolated.size() && k < limits.isolatedNames; ++k)
    picture.isolatedNames.push_back(results.names[static_cast<std::size_t>(results.isolated[k])]);
  for (const std::size_t k : drawn)
    picture.panels.push_back(plotPanelOf(results.components[k], results.names, k < arcs.size() ? &arcs[k] : nullptr,
                                         limits));
  return picture;
}

}  // namespace quorin
