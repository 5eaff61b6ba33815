// The solver's arcs from the file's arcs, across the ranks, as quorin's
// preparation makes them.
//
// quorin aggregates by ordering the arcs by their vertex pair (smaller index
// first, the value negated when the file's head is the larger index), keeping
// file order within a pair, and summing each pair's values in that order.  So
// every arc goes to the rank whose vertex block holds its smaller index; that
// rank orders what it receives by (pair, file arc number) and sums each pair
// from 0.0 upwards in that order, which gives quorin's sums bit for bit.  The
// blocks follow the rank order, so the ranks' lists, one after the other, are
// quorin's list; the arcs then move on to even blocks of it.  Any other
// aggregation keeps the file's arcs in file order.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/spread/distributed_flow.h"

namespace quorin::mpi {

namespace {

struct KeyedArc {
  int lo;
  int hi;
  std::int64_t fileArc;
  double value;  // from hi to lo
};

std::vector<KeyedArc> keyedArcs(const DistributedFlow& flow) {
  std::vector<KeyedArc> keyed;
  keyed.reserve(flow.fileHeads.size());
  for (std::size_t i = 0; i < flow.fileHeads.size(); ++i) {
    const int h = flow.fileHeads[i];
    const int t = flow.fileTails[i];
    const std::int64_t e = flow.fileArcBegin + static_cast<std::int64_t>(i);
    if (h < t)
      keyed.push_back({h, t, e, flow.fileValues[i]});
    else
      keyed.push_back({t, h, e, -flow.fileValues[i]});
  }
  return keyed;
}

bool keyBefore(const KeyedArc& a, const KeyedArc& b) {
  if (a.lo != b.lo) return a.lo < b.lo;
  if (a.hi != b.hi) return a.hi < b.hi;
  return a.fileArc < b.fileArc;
}

// The arcs in the order of the ranks owning their smaller end, file order
// kept within each rank's group.
std::vector<KeyedArc> groupedByOwner(const Ranks& ranks, const Blocks& vertices, const std::vector<KeyedArc>& arcs) {
  std::vector<std::size_t> start(static_cast<std::size_t>(ranks.size) + 1, 0);
  for (const KeyedArc& arc : arcs) ++start[static_cast<std::size_t>(vertices.owner(arc.lo)) + 1];
  for (std::size_t r = 0; r + 1 < start.size(); ++r) start[r + 1] += start[r];
  std::vector<KeyedArc> grouped(arcs.size());
  for (const KeyedArc& arc : arcs) grouped[start[static_cast<std::size_t>(vertices.owner(arc.lo))]++] = arc;
  return grouped;
}

// Each pair once, with the sum or the average of its values.
void combinePairs(const std::vector<KeyedArc>& sorted, bool average, DistributedFlow& flow) {
  flow.heads.clear();
  flow.tails.clear();
  flow.values.clear();
  for (std::size_t first = 0; first < sorted.size();) {
    double sum = 0.0;
    std::size_t last = first;
    for (; last < sorted.size() && sorted[last].lo == sorted[first].lo && sorted[last].hi == sorted[first].hi;
         ++last)
      sum += sorted[last].value;
    flow.heads.push_back(sorted[first].lo);
    flow.tails.push_back(sorted[first].hi);
    flow.values.push_back(average ? sum / static_cast<double>(last - first) : sum);
    first = last;
  }
  flow.heads.shrink_to_fit();
  flow.tails.shrink_to_fit();
  flow.values.shrink_to_fit();
}

}  // namespace

void aggregateArcs(const Ranks& ranks, DistributedFlow& flow) {
  const bool average = flow.aggregation == "average";
  if (!average && flow.aggregation != "sum") {
    flow.heads = flow.fileHeads;
    flow.tails = flow.fileTails;
    flow.values = flow.fileValues;
    flow.solveArcBegin = flow.fileArcBegin;
    flow.solveArcCount = flow.fileArcCount;
    return;
  }
  const Blocks vertices = gatherBlocks(ranks, flow.vertexBegin, flow.vertexEnd);
  std::vector<KeyedArc> keyed = groupedByOwner(ranks, vertices, keyedArcs(flow));
  keyed = exchangeItems(ranks, std::move(keyed),
                        countsByOwner(ranks, keyed, [&](const KeyedArc& arc) { return vertices.owner(arc.lo); }));
  std::sort(keyed.begin(), keyed.end(), keyBefore);
  combinePairs(keyed, average, flow);
  std::vector<KeyedArc>().swap(keyed);
  // The pairs' smaller ends crowd the lower vertex blocks (the smaller of two
  // random vertices lies in the lower half three times in four): the arcs
  // move on to even blocks, in the same order.
  const auto count = static_cast<std::int64_t>(flow.heads.size());
  std::int64_t before = 0;
  MPI_Exscan(&count, &before, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.rank == 0) before = 0;
  MPI_Allreduce(&count, &flow.solveArcCount, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  flow.heads = toEvenBlocks(ranks, std::move(flow.heads), before, flow.solveArcCount);
  flow.tails = toEvenBlocks(ranks, std::move(flow.tails), before, flow.solveArcCount);
  flow.values = toEvenBlocks(ranks, std::move(flow.values), before, flow.solveArcCount);
  flow.solveArcBegin = evenBlockStart(flow.solveArcCount, ranks.rank, ranks.size);
}

}  // namespace quorin::mpi
