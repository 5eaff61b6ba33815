#include "mpi/large/large_components.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <numeric>

#include "flow.h"
#include "mpi/comm/block_exchange.h"
#include "mpi/comm/questions.h"
#include "mpi/large/rank_reduction.h"
#include "mpi/large/distributed_laplace.h"
#include "mpi/large/large_errors.h"
#include "mpi/large/spanning_tree.h"
#include "solve/laplace_solver.h"
#include "solve/statistics.h"

namespace quorin::mpi {
namespace {

// A Laplacian entry sent to the owner of `row`: the arc to `column`, and its
// value as the row's part of the right-hand side.
struct ArcEnd {
  int row;
  int column;
  double value;
};

// The solver's arcs of this rank in the large components, grouped by
// component (ascending within each), and the rows of their ends.
struct LargeArcs {
  std::vector<int> arcs;           // this rank's arc indices
  std::vector<std::size_t> first;  // the arcs of the component in place s are [first[s], first[s + 1])
  std::vector<int> heads;          // by entry of `arcs`: the rows of the head and tail
  std::vector<int> tails;

  std::size_t count(int slot) const {
    return first[static_cast<std::size_t>(slot) + 1] - first[static_cast<std::size_t>(slot)];
  }
  // The component's arcs with their flow values.
  ArcSpan values(const DistributedFlow& flow, int slot) const {
    return ArcSpan{count(slot), arcs.data() + first[static_cast<std::size_t>(slot)], flow.values.data()};
  }
};

// This rank's rows of a component's grounded Laplacian, the last vertex of
// the component grounded (quorin roots its spanning tree there too): each
// row with its diagonal (the vertex's arcs, loops excluded) and its
// neighbours' -1 per arc, parallel arcs merged.
RowBlock assembleRows(std::vector<ArcEnd> ends, const LargeComponent& c) {
  const std::int64_t grounded = c.size - 1;
  const auto mine = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(c.vertices.size()), std::max<std::int64_t>(grounded - c.firstRow, 0)));
  RowBlock block;
  // A rank after the grounded row starts where the rows end.
  block.first = std::min(c.firstRow, grounded);
  block.rhs.assign(mine, 0.0);
  std::vector<int> degree(mine, 0);
  std::vector<int> start(mine + 1, 0);
  for (const ArcEnd& e : ends) {
    const auto r = static_cast<std::size_t>(e.row - c.firstRow);
    if (r >= mine) continue;
    block.rhs[r] += e.value;
    ++degree[r];
    if (e.column != grounded) ++start[r + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int> columns(static_cast<std::size_t>(start.back()));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (const ArcEnd& e : ends) {
    const auto r = static_cast<std::size_t>(e.row - c.firstRow);
    if (r < mine && e.column != grounded) columns[static_cast<std::size_t>(fill[r]++)] = e.column;
  }
  std::vector<ArcEnd>().swap(ends);
  block.sizes.assign(mine, 0);
  block.columns.reserve(columns.size() + mine);
  block.values.reserve(columns.size() + mine);
  for (std::size_t r = 0; r < mine; ++r) {
    const int row = static_cast<int>(c.firstRow + static_cast<std::int64_t>(r));
    const std::size_t rowStart = block.columns.size();
    std::sort(columns.begin() + start[r], columns.begin() + start[r + 1]);
    block.columns.push_back(row);
    block.values.push_back(degree[r]);
    for (int k = start[r]; k < start[r + 1]; ++k) {
      const int column = columns[static_cast<std::size_t>(k)];
      if (k > start[r] && column == columns[static_cast<std::size_t>(k) - 1]) {
        block.values.back() -= 1.0;
        continue;
      }
      block.columns.push_back(column);
      block.values.push_back(-1.0);
    }
    block.sizes[r] = static_cast<int>(block.columns.size() - rowStart);
  }
  return block;
}

// The rows of the whole Laplacian, from the ends at this rank's rows.
LaplacianRows rowsOf(const std::vector<ArcEnd>& ends, const LargeComponent& c) {
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(ends.size());
  for (const ArcEnd& e : ends) pairs.emplace_back(e.row, e.column);
  return laplacianRows(c.firstRow, c.vertices.size(), std::move(pairs));
}

// The rows of the whole Laplacian as a system for hypre: the diagonal
// first, then the neighbours ascending.
RowBlock wholeRows(const LaplacianRows& rows) {
  RowBlock block;
  block.first = rows.first;
  const std::size_t count = rows.degree.size();
  block.rhs.assign(count, 0.0);
  block.sizes.resize(count);
  block.columns.reserve(count + rows.columns.size());
  block.values.reserve(count + rows.columns.size());
  for (std::size_t i = 0; i < count; ++i) {
    block.columns.push_back(static_cast<int>(rows.first + static_cast<std::int64_t>(i)));
    block.values.push_back(rows.degree[i]);
    for (int k = rows.start[i]; k < rows.start[i + 1]; ++k) {
      block.columns.push_back(rows.columns[static_cast<std::size_t>(k)]);
      block.values.push_back(-rows.counts[static_cast<std::size_t>(k)]);
    }
    block.sizes[i] = rows.start[i + 1] - rows.start[i] + 1;
  }
  return block;
}

// The component's arcs on this rank in rows, their values divided by `scale`.
RowArcs rowArcsOf(const DistributedFlow& flow, const LargeArcs& large, int slot, double scale) {
  RowArcs arcs;
  const std::size_t count = large.count(slot);
  arcs.heads.reserve(count);
  arcs.tails.reserve(count);
  arcs.numbers.reserve(count);
  arcs.values.reserve(count);
  for (std::size_t j = large.first[static_cast<std::size_t>(slot)]; j < large.first[static_cast<std::size_t>(slot) + 1];
       ++j) {
    const auto e = static_cast<std::size_t>(large.arcs[j]);
    arcs.heads.push_back(large.heads[j]);
    arcs.tails.push_back(large.tails[j]);
    arcs.numbers.push_back(flow.solveArcBegin + large.arcs[j]);
    arcs.values.push_back(flow.values[e] / scale);
  }
  return arcs;
}

// Potentials as one process finds them (solve/laplace_solver.h) where the
// component is a tree: the flow integrated along it, nothing left to solve.
// Elsewhere the whole potential is solved on the grounded Laplacian, its
// right-hand side the arcs' values summed at their ends.  (Solving only the
// correction to potentials integrated along a spanning tree, as one process
// does, was measured and left: on 10^6 vertices of joined chains, stars,
// grids and random pieces, its true residual stalled near 5e-11 of its small
// right-hand side while the iteration's own fell below 1e-14, and ten times
// as many printed potentials differed from a factorisation's.)
void solveOne(const Ranks& ranks, const DistributedFlow& flow, const LargeArcs& large, int slot, const Blocks& blocks,
              LargeComponent& c, const StandardErrorSettings* errors) {
  const RankReduction reduction(ranks);
  const double scale = solveScale(largestValue(large.values(flow, slot), reduction));
  const std::size_t firstArc = large.first[static_cast<std::size_t>(slot)];
  const std::size_t lastArc = large.first[static_cast<std::size_t>(slot) + 1];
  std::int64_t loops = 0;
  for (std::size_t j = firstArc; j < lastArc; ++j) loops += large.heads[j] == large.tails[j];
  const std::int64_t arcCount = reduction.total(static_cast<std::int64_t>(lastArc - firstArc));
  const bool tree = arcCount - reduction.total(loops) == c.size - 1;
  c.method = tree ? LaplaceMethod::spanningTree : LaplaceMethod::external;
  // sigma needs an arc beyond a spanning tree; without one no diagonal is
  // estimated (residualSigma is NaN, and standardErrors stops there too).
  const bool estimate = errors != nullptr && arcCount - c.size + 1 > 0;
  // Each arc's two ends, written straight into their places by destination;
  // a tree leaves no right-hand side, and needs the rows only for the
  // estimate's probes.
  std::vector<ArcEnd> received;
  if (!tree || estimate) {
    std::vector<int> counts(static_cast<std::size_t>(ranks.size), 0);
    const auto forEachEnd = [&](auto use) {
      for (std::size_t j = firstArc; j < lastArc; ++j) {
        const auto e = static_cast<std::size_t>(large.arcs[j]);
        if (flow.heads[e] == flow.tails[e]) continue;
        const double value = tree ? 0.0 : flow.values[e] / scale;
        use(blocks.owner(flow.heads[e]), ArcEnd{large.heads[j], large.tails[j], value});
        use(blocks.owner(flow.tails[e]), ArcEnd{large.tails[j], large.heads[j], -value});
      }
    };
    forEachEnd([&](int to, const ArcEnd&) { ++counts[static_cast<std::size_t>(to)]; });
    std::vector<int> at = offsetsOf(counts);
    std::vector<ArcEnd> ends(static_cast<std::size_t>(at.back()));
    forEachEnd([&](int to, const ArcEnd& end) {
      ends[static_cast<std::size_t>(at[static_cast<std::size_t>(to)]++)] = end;
    });
    received = exchangeItems(ranks, std::move(ends), counts);
  }
  const LaplaceSettings settings;
  LocalSolution solution;
  if (!estimate) {
    if (!tree)
      solution = solveRowsOnRanks(ranks, assembleRows(std::move(received), c), c.size - 1, probeSettingsOf(settings));
  } else {
    const LaplacianRows rows = rowsOf(received, c);
    RowBlock block = assembleRows(std::move(received), c);
    const std::vector<double> rhs = block.rhs;
    auto system = std::make_unique<RowSystem>(ranks, std::move(block));
    solution = system->solve(rhs, probeSettingsOf(settings));
    // Where Jacobi served, the probes are solved on the whole (singular)
    // Laplacian, as estimatedDiagonal (solve/standard_errors.cpp) solves
    // them: the grounded one has an outlying small eigenvalue that costs
    // conjugate gradients about half as many steps again.  Where BoomerAMG
    // took over, they stay grounded.
    std::int64_t solved = c.size - 1;
    if (!system->handedOver()) {
      system.reset();
      system = std::make_unique<RowSystem>(ranks, wholeRows(rows));
      solved = c.size;
    }
    DiagonalEstimate diagonal = estimateDiagonal(ranks, rows, c.size, solved, *system, *errors);
    c.se = std::move(diagonal.diagonal);  // the diagonal, until sigma is known
    c.seMethod = StandardErrorMethod::estimated;
    c.probes = diagonal.probes;
    c.accuracy = diagonal.accuracy;
  }
  c.iterations = solution.iterations;
  // A tree has no iteration, hence no residual, as in one process.
  c.residual = tree ? std::numeric_limits<double>::quiet_NaN() : solution.residual;
  c.status = solution.status;
  c.message = solution.message;
  if (ranks.leader()) std::cerr << verdictLine(c.number, SolverFacts{"", c.residual, c.iterations, c.status, c.message});
  // The grounded row's solution is 0.
  c.potentials =
      tree ? integrateAlongSpanningTree(ranks, c.firstRow, c.vertices.size(), rowArcsOf(flow, large, slot, scale))
                 .potentials
           : std::vector<double>(c.vertices.size(), 0.0);
  for (std::size_t i = 0; i < solution.values.size(); ++i) c.potentials[i] += solution.values[i];
  double sum = 0.0;
  for (const double x : c.potentials) sum += x;
  const double mean = sumInRankOrder(ranks, {sum})[0] / static_cast<double>(c.size);
  for (double& x : c.potentials) x = (x - mean) * scale;
}

// The inconsistency index, sigma with the standard errors (from the
// estimated diagonal) where asked, the extremes of the potentials and the
// weights of every component, from the potentials of each arc's ends (asked
// of their owners).
void setStatistics(const Ranks& ranks, const DistributedFlow& flow, const LargeArcs& large,
                   const VertexQuestions& questions, const std::vector<int>& slotOfVertex,
                   const std::vector<int>& placeOfVertex, std::vector<LargeComponent>& components, bool errors) {
  const std::vector<double> ends = questions.answer<double>([&](std::size_t i) {
    return components[static_cast<std::size_t>(slotOfVertex[i])].potentials[static_cast<std::size_t>(placeOfVertex[i])];
  });
  // Arc j of `large` has its head's potential at ends[2j], its tail's at ends[2j + 1].
  std::vector<double> values(large.arcs.size());
  std::vector<int> headAt(large.arcs.size());
  std::vector<int> tailAt(large.arcs.size());
  for (std::size_t j = 0; j < large.arcs.size(); ++j) {
    values[j] = flow.values[static_cast<std::size_t>(large.arcs[j])];
    headAt[j] = static_cast<int>(2 * j);
    tailAt[j] = static_cast<int>(2 * j + 1);
  }
  const RankReduction reduction(ranks);
  for (std::size_t s = 0; s < components.size(); ++s) {
    LargeComponent& c = components[s];
    const std::size_t first = large.first[s];
    const ArcSpan arcs{large.count(static_cast<int>(s)), nullptr, values.data() + first, headAt.data() + first,
                       tailAt.data() + first, ends.data()};
    const ComponentAngle angle = componentAngle(arcs, true, reduction);
    c.inconsistency = angle.index;
    c.angle = angle.full;
    c.arcs = reduction.total(static_cast<std::int64_t>(arcs.count));
    if (errors) {
      c.sigma = residualSigma(arcs, c.size, reduction);
      errorsFromDiagonal(c.sigma, c.vertices.size(), c.se);
    }
    const VertexSpan vertices{c.potentials.size(), nullptr, c.potentials.data()};
    const Extremes extremes = potentialExtremes(vertices, reduction);
    c.lo = extremes.lo;
    c.hi = extremes.hi;
    c.weights.resize(c.potentials.size());
    potentialWeights(vertices, flow.base, extremes.hi, c.weights.data(), reduction);
  }
}

}  // namespace

std::vector<LargeComponent> splitLargeComponents(const Ranks& ranks, const DistributedFlow& flow,
                                                 const std::vector<char>& large) {
  std::vector<int> slot(large.size(), -1);
  std::vector<LargeComponent> components;
  for (std::size_t k = 1; k < large.size(); ++k) {
    if (!large[k]) continue;
    slot[k] = static_cast<int>(components.size());
    components.emplace_back();
    components.back().number = static_cast<int>(k);
  }
  for (std::size_t i = 0; i < flow.component.size(); ++i) {
    const int s = slot[static_cast<std::size_t>(flow.component[i])];
    if (s >= 0)
      components[static_cast<std::size_t>(s)].vertices.push_back(
          static_cast<int>(flow.vertexBegin + static_cast<std::int64_t>(i)));
  }
  const std::size_t count = components.size();
  std::vector<std::int64_t> mine(count);
  std::vector<std::int64_t> before(count, 0);
  std::vector<std::int64_t> sizes(count);
  for (std::size_t s = 0; s < count; ++s) mine[s] = static_cast<std::int64_t>(components[s].vertices.size());
  MPI_Exscan(mine.data(), before.data(), static_cast<int>(count), MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.leader()) std::fill(before.begin(), before.end(), 0);  // MPI_Exscan leaves rank 0's undefined
  MPI_Allreduce(mine.data(), sizes.data(), static_cast<int>(count), MPI_INT64_T, MPI_SUM, ranks.comm);
  for (std::size_t s = 0; s < count; ++s) {
    components[s].firstRow = before[s];
    components[s].size = sizes[s];
  }
  return components;
}

void solveLargeComponents(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& arcComponent,
                          std::vector<LargeComponent>& components,
                          const StandardErrorSettings* errors) {
  if (components.empty()) return;
  for (LargeComponent& c : components) c.seAsked = errors != nullptr;
  // Each own vertex of a large component: its component's place in the
  // list, its place in this rank's vertices of it, and its row.
  std::vector<int> slotOfComponent(static_cast<std::size_t>(flow.componentCount) + 1, -1);
  for (std::size_t s = 0; s < components.size(); ++s)
    slotOfComponent[static_cast<std::size_t>(components[s].number)] = static_cast<int>(s);
  std::vector<int> slotOfVertex(flow.component.size(), -1);
  std::vector<int> placeOfVertex(flow.component.size(), -1);
  for (std::size_t s = 0; s < components.size(); ++s)
    for (std::size_t i = 0; i < components[s].vertices.size(); ++i) {
      const auto v = static_cast<std::size_t>(components[s].vertices[i] - flow.vertexBegin);
      slotOfVertex[v] = static_cast<int>(s);
      placeOfVertex[v] = static_cast<int>(i);
    }
  LargeArcs large;
  large.first.assign(components.size() + 1, 0);
  for (const int component : arcComponent) {
    const int s = slotOfComponent[static_cast<std::size_t>(component)];
    if (s >= 0) ++large.first[static_cast<std::size_t>(s) + 1];
  }
  std::partial_sum(large.first.begin(), large.first.end(), large.first.begin());
  large.arcs.resize(large.first.back());
  {
    std::vector<std::size_t> at(large.first.begin(), large.first.end() - 1);
    for (std::size_t e = 0; e < arcComponent.size(); ++e) {
      const int s = slotOfComponent[static_cast<std::size_t>(arcComponent[e])];
      if (s >= 0) large.arcs[at[static_cast<std::size_t>(s)]++] = static_cast<int>(e);
    }
  }
  std::vector<int> ends;
  ends.reserve(2 * large.arcs.size());
  for (const int e : large.arcs) {
    ends.push_back(flow.heads[static_cast<std::size_t>(e)]);
    ends.push_back(flow.tails[static_cast<std::size_t>(e)]);
  }
  const VertexQuestions questions(ranks, gatherBlocks(ranks, flow.vertexBegin, flow.vertexEnd), flow.vertexBegin, ends);
  std::vector<int>().swap(ends);
  {
    const std::vector<int> rows = questions.answer<int>([&](std::size_t i) {
      const LargeComponent& c = components[static_cast<std::size_t>(slotOfVertex[i])];
      return static_cast<int>(c.firstRow) + placeOfVertex[i];
    });
    large.heads.resize(large.arcs.size());
    large.tails.resize(large.arcs.size());
    for (std::size_t j = 0; j < large.arcs.size(); ++j) {
      large.heads[j] = rows[2 * j];
      large.tails[j] = rows[2 * j + 1];
    }
  }
  const Blocks blocks = gatherBlocks(ranks, flow.vertexBegin, flow.vertexEnd);
  for (std::size_t s = 0; s < components.size(); ++s)
    solveOne(ranks, flow, large, static_cast<int>(s), blocks, components[s], errors);
  setStatistics(ranks, flow, large, questions, slotOfVertex, placeOfVertex, components, errors != nullptr);
}

}  // namespace quorin::mpi
