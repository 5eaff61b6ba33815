/*
 * Builds a plot panel for a component spread over all ranks, and collects the isolated names,
 * leaving the result on rank 0. largePanel picks one of two paths by the component's total size:
 * gather it whole and draw it there, or have ranks offer their end rows, agree on an axis and sum
 * counts. Messages to rank 0 are buffers with only slot 0 filled. The functions taking `ranks` are
 * collective, so ranks must reach their MPI calls in the same order, and the others leave only
 * after the last one.
 */
#include "mpi/distributed_plot.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "mpi/comm/exchange.h"
#include "mpi/comm/packing.h"
#include "solve/result_arcs.h"

namespace quorin::mpi {

// The fields of the picture's messages, for both directions.
template <typename Io, typename Row>
FieldsOf<Row, PlotRow> fields(Io& io, Row& row) {
  io(row.name, row.potential, row.se, row.rank);
}

// A panel field missing from this list would not travel: unpackPanel starts from a fresh
// PlotPanel, so rank 0 would see its default value.
template <typename Io, typename Panel>
FieldsOf<Panel, PlotPanel> fields(Io& io, Panel& panel) {
  io(panel.id, panel.vertices, panel.arcs, panel.inconsistencyDeg, panel.withSe, panel.large, panel.top,
     panel.bottom, panel.axisLo, panel.axisHi, panel.bins, panel.graph, panel.graphArcs, panel.graphTotal,
     panel.largestValue);
}

namespace {

// A row a rank offers for a large component's ends.
struct Candidate {
  int vertex = 0;
  PlotRow row;
};

bool beforeCandidate(const Candidate& a, const Candidate& b) {
  return beforeInRank(a.row.potential, a.vertex, b.row.potential, b.vertex);
}

// This rank's rows that may be among the component's first or last
// `listed`: all of them, or its own first and last `listed`, packed.
std::vector<char> offeredRows(const DistributedFlow& flow, const LargeComponent& c, std::size_t listed) {
  const std::size_t n = c.vertices.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A short list is offered whole, since its two ends would overlap and some rows would be sent
  // twice.
  if (n > 2 * listed) {
    const auto before = [&c](std::size_t a, std::size_t b) {
      return beforeInRank(c.potentials[a], c.vertices[a], c.potentials[b], c.vertices[b]);
    };
    const auto topEnd = order.begin() + static_cast<std::ptrdiff_t>(listed);
    std::partial_sort(order.begin(), topEnd, order.end(), before);
    // Sorts only what the first pass left over, in reverse, so the two ends are disjoint. With 10
    // rows and `listed` 3, places 0 to 2 hold the first three, places 3 to 5 the last three, and
    // the resize drops the rest. The order of the offer does not matter, as rank 0 sorts all
    // candidates again.
    std::partial_sort(topEnd, topEnd + static_cast<std::ptrdiff_t>(listed), order.end(),
                      [&](std::size_t a, std::size_t b) { return before(b, a); });
    order.resize(2 * listed);
  }
  std::vector<char> bytes;
  Packer out(bytes);
  for (const std::size_t i : order) {
    out.put(c.vertices[i]);
    PlotRow row;
    row.name = flow.names[static_cast<std::size_t>(c.vertices[i] - flow.vertexBegin)];
    row.potential = c.potentials[i];
    // NaN marks a row without a standard error, as the field always travels.
    row.se = c.se.empty() ? std::numeric_limits<double>::quiet_NaN() : c.se[i];
    out.put(row);
  }
  return bytes;
}

// Reads until the bytes run out, so the offers of several ranks can simply follow one another
// without a count.
std::vector<Candidate> unpackCandidates(const std::vector<char>& bytes) {
  std::vector<Candidate> all;
  Unpacker in(bytes);
  while (!in.done()) {
    Candidate candidate;
    in(candidate.vertex, candidate.row);
    all.push_back(std::move(candidate));
  }
  return all;
}

// Counts on this rank: the histogram of its finite potentials on the axis,
// then for each threshold the potentials above it (NaN ones take no part,
// as in rankDescending).
std::vector<std::uint64_t> countsOf(const std::vector<double>& potentials, double axisLo, double axisHi,
                                    const std::vector<double>& thresholds) {
  std::vector<std::size_t> bins(kPlotBins, 0);
  addToHistogram(bins, potentials, axisLo, axisHi);
  std::vector<double> sorted;
  // NaN thresholds stay out because they have no place in the order that the sort and the binary
  // searches rely on.
  for (const double t : thresholds)
    if (!std::isnan(t)) sorted.push_back(t);
  std::sort(sorted.begin(), sorted.end());
  // above[i]: potentials above sorted[i], by the differences of a running sum.
  std::vector<std::int64_t> steps(sorted.size() + 1, 0);
  for (const double p : potentials) {
    if (std::isnan(p)) continue;
    ++steps[0];
    // A potential p is above just the thresholds before its lower bound, so it adds one at 0 and
    // takes it back there. With thresholds 1, 3, 5 and p = 4, the steps are +1, 0, -1 and the
    // running sum 1, 1, 0. For p = 3 it is 1, 0, 0: equal is not above. The extra last step takes
    // potentials above every threshold.
    --steps[static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin())];
  }
  std::vector<std::uint64_t> counts(bins.begin(), bins.end());
  std::int64_t running = 0;
  std::vector<std::int64_t> above(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) above[i] = running += steps[i];
  for (const double t : thresholds) {
    if (std::isnan(t)) {
      // A placeholder keeps the counts in the order of the thresholds given, which endsPanel
      // indexes by position.
      counts.push_back(0);
      continue;
    }
    const auto i = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), t) - sorted.begin());
    counts.push_back(static_cast<std::uint64_t>(above[i]));
  }
  return counts;
}

// A component too large to list whole: its ends, axis, histogram and the
// ranks of its listed rows, found without gathering it.
PlotPanel endsPanel(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& c) {
  const PlotLimits& limits = kPlotLimits;
  const std::size_t listed = limits.listed;
  // The second entry holds the least negated potential, so one MPI_MIN finds both extremes: -2 and
  // 5 give {-2, -5}, read back as -2 and -(-5) = 5.
  double range[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const double p : c.potentials) {
    if (!std::isfinite(p)) continue;
    range[0] = std::min(range[0], p);
    range[1] = std::min(range[1], -p);
  }
  MPI_Allreduce(MPI_IN_PLACE, range, 2, MPI_DOUBLE, MPI_MIN, ranks.comm);
  std::vector<std::vector<char>> outgoing(static_cast<std::size_t>(ranks.size));
  // A row among the first or last `listed` of the whole component is also among those of its own
  // rank, so these offers cannot miss one.
  outgoing[0] = offeredRows(flow, c, listed);
  const std::vector<char> offered = exchangeBytes(ranks, std::move(outgoing));

  PlotPanel panel;
  // The axis, then the potentials of the listed rows, the same on every rank.
  std::vector<double> shared(2 + 2 * listed, 0.0);
  if (ranks.leader()) {
    std::vector<Candidate> all = unpackCandidates(offered);
    std::sort(all.begin(), all.end(), beforeCandidate);
    panel.id = c.number;
    panel.vertices = static_cast<std::size_t>(c.size);
    panel.arcs = static_cast<std::size_t>(c.arcs);
    panel.inconsistencyDeg = c.inconsistency;
    panel.large = true;
    panel.withSe = c.seAsked;
    // Rows are moved out, so the two ends must not overlap: this needs at least 2 * `listed`
    // candidates, or `bottom` would take rows already emptied by `top`.
    for (std::size_t k = 0; k < listed; ++k) panel.top.push_back(std::move(all[k].row));
    for (std::size_t k = all.size() - listed; k < all.size(); ++k) panel.bottom.push_back(std::move(all[k].row));
    std::tie(panel.axisLo, panel.axisHi) = plotAxis(range[0], -range[1], panel);
    shared[0] = panel.axisLo;
    shared[1] = panel.axisHi;
    for (std::size_t k = 0; k < listed; ++k) {
      shared[2 + k] = panel.top[k].potential;
      shared[2 + listed + k] = panel.bottom[k].potential;
    }
  }
  // Every rank must count against the same axis and thresholds, or the sums below would mix
  // different bins.
  MPI_Bcast(shared.data(), static_cast<int>(shared.size()), MPI_DOUBLE, 0, ranks.comm);
  std::vector<std::uint64_t> counts =
      countsOf(c.potentials, shared[0], shared[1], std::vector<double>(shared.begin() + 2, shared.end()));
  // MPI accepts MPI_IN_PLACE as the send buffer of a reduce only on the root; the other ranks pass
  // their counts.
  MPI_Reduce(ranks.leader() ? MPI_IN_PLACE : counts.data(), counts.data(), static_cast<int>(counts.size()),
             MPI_UINT64_T, MPI_SUM, 0, ranks.comm);
  if (!ranks.leader()) return PlotPanel{};
  panel.bins.assign(counts.begin(), counts.begin() + kPlotBins);
  const auto rankOf = [&](const PlotRow& row, std::size_t at) {
    // One more than the number of potentials strictly above, so ties share a rank: 9, 7, 7, 4 get
    // 1, 2, 2, 4. A NaN potential gets 0.
    return std::isnan(row.potential) ? 0 : static_cast<int>(counts[kPlotBins + at]) + 1;
  };
  for (std::size_t k = 0; k < listed; ++k) {
    panel.top[k].rank = rankOf(panel.top[k], k);
    panel.bottom[k].rank = rankOf(panel.bottom[k], listed + k);
  }
  return panel;
}

// A component listed whole: gathered to rank 0 and drawn by quorin's rule.
PlotPanel wholePanel(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& c, const ArcList& arcs) {
  ComponentOutput whole = gatherLargeOutput(ranks, flow, c, std::nullopt, true, c.seAsked);
  if (!ranks.leader()) return PlotPanel{};
  ComponentResult& result = whole.result;
  // Numbered by place, so that the names, parallel to the vertices, are by number.
  const auto placeOf = [&result](int v) {
    // Relies on ascending vertices: among 4, 9, 12, vertex 9 has place 1.
    return static_cast<int>(std::lower_bound(result.vertices.begin(), result.vertices.end(), v) -
                            result.vertices.begin());
  };
  std::vector<int> tail;
  std::vector<int> head;
  for (std::size_t e = 0; e < arcs.value.size(); ++e) {
    tail.push_back(placeOf(arcs.tail[e]));
    head.push_back(placeOf(arcs.head[e]));
  }
  // Must follow the loop above, since placeOf searches the original numbers that this overwrites.
  std::iota(result.vertices.begin(), result.vertices.end(), 0);
  if (result.vertices.size() > kPlotLimits.graphVertices || arcs.value.empty())
    return plotPanelOf(result, whole.names, nullptr);
  const ResultArcs picked = pickArcs(tail, head, arcs.value, result.potentials, kPlotLimits.arcs);
  return plotPanelOf(result, whole.names, &picked);
}

}  // namespace

std::string packPanel(const PlotPanel& panel) {
  std::string text;
  Packer(text).put(panel);
  return text;
}

PlotPanel unpackPanel(const std::string& bytes) {
  PlotPanel panel;
  Unpacker(bytes).get(panel);
  return panel;
}

ArcList gatherComponentArcs(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& arcComponent,
                            int number) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<std::vector<int>> tails(size);
  std::vector<std::vector<int>> heads(size);
  std::vector<std::vector<double>> values(size);
  for (std::size_t e = 0; e < arcComponent.size(); ++e) {
    // The three lists take the same arcs in the same order, so the separate exchanges below stay
    // parallel on rank 0.
    if (arcComponent[e] != number) continue;
    tails[0].push_back(flow.tails[e]);
    heads[0].push_back(flow.heads[e]);
    values[0].push_back(flow.values[e]);
  }
  ArcList arcs;
  arcs.tail = exchange(ranks, std::move(tails));
  arcs.head = exchange(ranks, std::move(heads));
  arcs.value = exchange(ranks, std::move(values));
  return arcs;
}

PlotPanel largePanel(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& component,
                     const ArcList& arcs) {
  // The size is the whole component's, not this rank's share, so all ranks take the same branch
  // and their collective calls match.
  if (listsEndsOnly(static_cast<std::size_t>(component.size))) return endsPanel(ranks, flow, component);
  return wholePanel(ranks, flow, component, arcs);
}

void addIsolated(const Ranks& ranks, const DistributedFlow& flow, const std::vector<std::int64_t>& size,
                 PlotPicture& picture) {
  const std::size_t named = kPlotLimits.isolatedNames;
  std::uint64_t count = 0;
  std::vector<std::vector<char>> outgoing(static_cast<std::size_t>(ranks.size));
  Packer out(outgoing[0]);
  for (std::size_t i = 0; i < flow.component.size(); ++i) {
    const int k = flow.component[i];
    // Component 0 means none and is tested first, so `size` is not consulted for it.
    if (k != 0 && size[static_cast<std::size_t>(k)] >= 2) continue;
    // Counts every isolated vertex but sends at most `named` names, as no rank can contribute more
    // to the final list. With a limit of 3 and ranks holding 2 and 5, the second sends 3, rank 0
    // keeps 2 + 1 and the total is 7.
    if (count++ < named) out.put(flow.names[i]);
  }
  MPI_Reduce(ranks.leader() ? MPI_IN_PLACE : &count, &count, 1, MPI_UINT64_T, MPI_SUM, 0, ranks.comm);
  const std::vector<char> names = exchangeBytes(ranks, std::move(outgoing));
  if (!ranks.leader()) return;
  picture.isolatedCount = static_cast<std::size_t>(count);
  Unpacker in(names);
  // Stops at the limit even with bytes left, since the ranks together may have sent more names
  // than the picture takes.
  while (!in.done() && picture.isolatedNames.size() < named) {
    std::string name;
    in.get(name);
    picture.isolatedNames.push_back(std::move(name));
  }
}

}  // namespace quorin::mpi
