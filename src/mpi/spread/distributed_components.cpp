// Connected components of a flow spread over the ranks, numbered as quorin
// numbers them.
//
// Each rank keeps a parent for every vertex of its block (parents only ever
// decrease, so the parent links form a forest) and, in rounds, hooks trees
// together along its slice of the arcs and shortens the paths to the roots:
// a vertex and its parent both take the smallest grandparent seen across an
// arc, and every vertex takes its grandparent.  Trees merge and halve their
// depth each round, so a component settles in O(log n) rounds.  The rounds end
// when every tree is a star and every arc joins two vertices of one star; the
// star's root then names the component.
//
// quorin numbers the components by scanning the arcs from the last to the
// first, a new number for each arc whose tail has none yet: component k is
// the one with the k-th highest last arc.  So every root learns its
// component's last arc, the rank holding that arc's block ranks the last arcs
// in decreasing order, and the numbers travel back through the roots to the
// vertices.  A vertex without arcs keeps itself as root, has no last arc and
// gets 0.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/spread/distributed_flow.h"

namespace quorin::mpi {

namespace {

// Sorts vertex numbers (or keys holding one in their upper 32 bits) by
// those bits, keeping the order of equal ones: three counting passes of 11
// bits, a pass skipped when every key has the same digit.  Vertex numbers
// are never negative (the reader's checks refuse them).
template <typename Key>
void sortByVertex(std::vector<Key>& keys) {
  constexpr int kLow = sizeof(Key) == 8 ? 32 : 0;
  constexpr std::size_t kDigits = 2048;
  std::vector<Key> sorted(keys.size());
  for (int shift = kLow; shift < kLow + 32; shift += 11) {
    std::vector<std::size_t> start(kDigits + 1, 0);
    for (const Key key : keys) ++start[((key >> shift) & (kDigits - 1)) + 1];
    if (keys.empty() || start[((keys.front() >> shift) & (kDigits - 1)) + 1] == keys.size()) continue;
    for (std::size_t d = 0; d < kDigits; ++d) start[d + 1] += start[d];
    for (const Key key : keys) sorted[start[(key >> shift) & (kDigits - 1)]++] = key;
    keys.swap(sorted);
  }
}

// Index in `sorted` of each of `values` (each present).  The values are
// looked up a slice at a time in ascending order, each search starting where
// the previous one ended, so that the lookups walk `sorted` once per slice
// instead of jumping about it.
std::vector<int> positionsIn(const std::vector<int>& sorted, const std::vector<int>& values) {
  constexpr std::size_t kSlice = std::size_t{1} << 18;
  std::vector<int> positions(values.size());
  std::vector<std::uint64_t> keys;
  for (std::size_t first = 0; first < values.size(); first += kSlice) {
    const std::size_t last = std::min(values.size(), first + kSlice);
    keys.clear();
    for (std::size_t i = first; i < last; ++i)
      keys.push_back(static_cast<std::uint64_t>(values[i]) << 32 | (i - first));
    sortByVertex(keys);
    auto at = sorted.begin();
    for (const std::uint64_t key : keys) {
      const auto value = static_cast<int>(key >> 32);
      // Galloping: steps of 1, 2, 4, ... past smaller entries, then a search
      // within the last step.
      auto from = at;
      for (std::ptrdiff_t step = 1; at != sorted.end() && *at < value; step *= 2) {
        from = at;
        at = sorted.end() - at > step ? at + step : sorted.end();
      }
      at = std::lower_bound(from, at, value);
      positions[first + (key & 0xffffffffu)] = static_cast<int>(at - sorted.begin());
    }
  }
  return positions;
}

// The vertices that this rank's arcs touch ("ghosts", sorted and unique) and
// the vertices of this rank's block that the ranks asked for, grouped by the
// asking rank.  Values by vertex travel along this fixed pattern: pulled from
// the owners to the ghosts, pushed from the ghosts to the owners.
struct GhostPattern {
  std::vector<int> ghosts;
  std::vector<int> ghostCounts;  // by owner
  std::vector<int> served;
  std::vector<int> servedCounts;  // by asking rank
  std::int64_t begin = 0;         // first vertex of this rank's block

  template <typename T>
  std::vector<T> pull(const Ranks& ranks, const std::vector<T>& owned) const {
    std::vector<T> answers;
    answers.reserve(served.size());
    for (const int v : served) answers.push_back(owned[static_cast<std::size_t>(v - begin)]);
    return exchangeItems(ranks, answers, servedCounts);
  }

  // owned[v] = min(owned[v], value) for every value pushed to v.
  void pushMin(const Ranks& ranks, const std::vector<int>& values, std::vector<int>& owned) const {
    const std::vector<int> received = exchangeItems(ranks, values, ghostCounts);
    for (std::size_t j = 0; j < served.size(); ++j) {
      int& at = owned[static_cast<std::size_t>(served[j] - begin)];
      at = std::min(at, received[j]);
    }
  }
};

GhostPattern ghostPattern(const Ranks& ranks, const Blocks& vertices, const DistributedFlow& flow) {
  GhostPattern pattern;
  pattern.begin = flow.vertexBegin;
  pattern.ghosts.reserve(2 * flow.heads.size());
  pattern.ghosts.insert(pattern.ghosts.end(), flow.heads.begin(), flow.heads.end());
  pattern.ghosts.insert(pattern.ghosts.end(), flow.tails.begin(), flow.tails.end());
  sortByVertex(pattern.ghosts);
  pattern.ghosts.erase(std::unique(pattern.ghosts.begin(), pattern.ghosts.end()), pattern.ghosts.end());
  pattern.ghosts.shrink_to_fit();
  pattern.ghostCounts = countsByOwner(ranks, pattern.ghosts, [&](int v) { return vertices.owner(v); });
  pattern.served = exchangeItems(ranks, pattern.ghosts, pattern.ghostCounts, &pattern.servedCounts);
  return pattern;
}

// owned[v] at each of `at` (vertices of any rank).
template <typename T>
std::vector<T> valuesAt(const Ranks& ranks, const Blocks& vertices, std::int64_t begin,
                        const std::vector<T>& owned, const std::vector<int>& at) {
  std::vector<int> asked(at);
  sortByVertex(asked);
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<int> from;
  const std::vector<int> wanted = exchangeItems(
      ranks, asked, countsByOwner(ranks, asked, [&](int v) { return vertices.owner(v); }), &from);
  std::vector<T> answers;
  answers.reserve(wanted.size());
  for (const int v : wanted) answers.push_back(owned[static_cast<std::size_t>(v - begin)]);
  const std::vector<T> answered = exchangeItems(ranks, answers, from);
  std::vector<T> values;
  values.reserve(at.size());
  for (const int p : positionsIn(asked, at)) values.push_back(answered[static_cast<std::size_t>(p)]);
  return values;
}

// What travels between the ranks: a vertex with a value, an arc with a vertex.
struct VertexValue {
  int vertex;
  int value;
};
struct ArcVertex {
  std::int64_t arc;
  int vertex;
};

struct Arcs {
  std::vector<int> head;  // ghost index of each arc's head
  std::vector<int> tail;
};

// (vertex, value) pairs reduced to the smallest value per vertex and sent to
// the vertex's owner, which keeps the smaller of its own and the sent one.
void sendMinimaTo(const Ranks& ranks, const Blocks& vertices, std::int64_t begin,
                  std::vector<VertexValue> pairs, std::vector<int>& owned) {
  std::sort(pairs.begin(), pairs.end(), [](const VertexValue& a, const VertexValue& b) {
    return a.vertex != b.vertex ? a.vertex < b.vertex : a.value < b.value;
  });
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const VertexValue& a, const VertexValue& b) { return a.vertex == b.vertex; }),
              pairs.end());
  const auto received = exchangeItems(
      ranks, pairs, countsByOwner(ranks, pairs, [&](const VertexValue& p) { return vertices.owner(p.vertex); }));
  for (const VertexValue& p : received) {
    int& at = owned[static_cast<std::size_t>(p.vertex - begin)];
    at = std::min(at, p.value);
  }
}

// The root of every vertex of this rank's block once the rounds settle;
// `ghostRoots` receives the root of each ghost.
std::vector<int> rootsOf(const Ranks& ranks, const Blocks& vertices, const GhostPattern& pattern,
                         const Arcs& arcs, std::int64_t blockSize, std::vector<int>& ghostRoots) {
  std::vector<int> parent(static_cast<std::size_t>(blockSize));
  std::iota(parent.begin(), parent.end(), static_cast<int>(pattern.begin));
  std::vector<int> grandparent = parent;
  for (;;) {
    const std::vector<int> ghostParent = pattern.pull(ranks, parent);
    const std::vector<int> ghostGrand = pattern.pull(ranks, grandparent);
    bool settled = parent == grandparent;
    for (std::size_t i = 0; settled && i < arcs.head.size(); ++i)
      settled = ghostParent[static_cast<std::size_t>(arcs.head[i])] ==
                ghostParent[static_cast<std::size_t>(arcs.tail[i])];
    if (everywhere(ranks, settled)) {
      ghostRoots = ghostParent;
      return parent;
    }
    // The smallest grandparent across the arcs at each ghost.
    std::vector<int> across(pattern.ghosts.size(), INT_MAX);
    for (std::size_t i = 0; i < arcs.head.size(); ++i) {
      const auto h = static_cast<std::size_t>(arcs.head[i]);
      const auto t = static_cast<std::size_t>(arcs.tail[i]);
      across[h] = std::min(across[h], ghostGrand[t]);
      across[t] = std::min(across[t], ghostGrand[h]);
    }
    std::vector<int> next = parent;
    pattern.pushMin(ranks, across, next);
    std::vector<VertexValue> hooks;
    hooks.reserve(across.size());
    for (std::size_t g = 0; g < across.size(); ++g)
      if (across[g] != INT_MAX) hooks.push_back({ghostParent[g], across[g]});
    sendMinimaTo(ranks, vertices, pattern.begin, std::move(hooks), next);
    for (std::size_t v = 0; v < next.size(); ++v) next[v] = std::min(next[v], grandparent[v]);
    parent.swap(next);
    grandparent = valuesAt(ranks, vertices, pattern.begin, parent, parent);
  }
}

// Every root of this rank's block: the last arc of its component, -1 for a
// vertex without arcs.
std::vector<std::int64_t> lastArcs(const Ranks& ranks, const Blocks& vertices, const DistributedFlow& flow,
                                   const Arcs& arcs, const std::vector<int>& ghostRoots) {
  std::vector<std::int64_t> ghostLast(ghostRoots.size(), -1);
  for (std::size_t i = 0; i < arcs.head.size(); ++i)
    ghostLast[static_cast<std::size_t>(arcs.head[i])] = flow.solveArcBegin + static_cast<std::int64_t>(i);
  std::vector<ArcVertex> pairs;  // (last arc, root)
  for (std::size_t g = 0; g < ghostLast.size(); ++g)
    if (ghostLast[g] >= 0) pairs.push_back({ghostLast[g], ghostRoots[g]});
  std::sort(pairs.begin(), pairs.end(), [](const ArcVertex& a, const ArcVertex& b) {
    return a.vertex != b.vertex ? a.vertex < b.vertex : a.arc > b.arc;
  });
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const ArcVertex& a, const ArcVertex& b) { return a.vertex == b.vertex; }),
              pairs.end());
  const auto received = exchangeItems(
      ranks, pairs, countsByOwner(ranks, pairs, [&](const ArcVertex& p) { return vertices.owner(p.vertex); }));
  std::vector<std::int64_t> last(static_cast<std::size_t>(flow.vertexEnd - flow.vertexBegin), -1);
  for (const ArcVertex& p : received) {
    std::int64_t& at = last[static_cast<std::size_t>(p.vertex - flow.vertexBegin)];
    at = std::max(at, p.arc);
  }
  return last;
}

// Numbers the roots of this rank's block by decreasing last arc (1 for the
// highest over all ranks), 0 for the roots without arcs; returns them and
// the number of components.
std::pair<std::vector<int>, int> componentNumbers(const Ranks& ranks, const DistributedFlow& flow,
                                                  const std::vector<std::int64_t>& last) {
  const Blocks arcBlocks =
      gatherBlocks(ranks, flow.solveArcBegin, flow.solveArcBegin + static_cast<std::int64_t>(flow.heads.size()));
  std::vector<ArcVertex> ends;  // (last arc, root), by last arc
  for (std::size_t v = 0; v < last.size(); ++v)
    if (last[v] >= 0) ends.push_back({last[v], static_cast<int>(flow.vertexBegin + static_cast<std::int64_t>(v))});
  std::sort(ends.begin(), ends.end(), [](const ArcVertex& a, const ArcVertex& b) { return a.arc < b.arc; });
  std::vector<int> from;
  const auto held = exchangeItems(
      ranks, ends, countsByOwner(ranks, ends, [&](const ArcVertex& e) { return arcBlocks.owner(e.arc); }), &from);
  // Components whose last arc lies in a later rank's block come first.
  int count = static_cast<int>(held.size());
  std::vector<int> counts(static_cast<std::size_t>(ranks.size));
  MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, ranks.comm);
  int first = 1;
  for (int r = ranks.rank + 1; r < ranks.size; ++r) first += counts[static_cast<std::size_t>(r)];
  std::vector<std::size_t> order(held.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return held[a].arc > held[b].arc; });
  std::vector<int> numbers(held.size());
  for (std::size_t k = 0; k < order.size(); ++k) numbers[order[k]] = first + static_cast<int>(k);
  const std::vector<int> answered = exchangeItems(ranks, numbers, from);
  std::vector<int> byRoot(last.size(), 0);
  for (std::size_t k = 0; k < ends.size(); ++k)
    byRoot[static_cast<std::size_t>(ends[k].vertex - flow.vertexBegin)] = answered[k];
  const int total = std::accumulate(counts.begin(), counts.end(), 0);
  return {std::move(byRoot), total};
}

}  // namespace

void labelComponents(const Ranks& ranks, DistributedFlow& flow) {
  const Blocks vertices = gatherBlocks(ranks, flow.vertexBegin, flow.vertexEnd);
  const std::int64_t blockSize = flow.vertexEnd - flow.vertexBegin;
  const GhostPattern pattern = ghostPattern(ranks, vertices, flow);
  const Arcs arcs{positionsIn(pattern.ghosts, flow.heads), positionsIn(pattern.ghosts, flow.tails)};
  std::vector<int> ghostRoots;
  const std::vector<int> roots = rootsOf(ranks, vertices, pattern, arcs, blockSize, ghostRoots);
  const std::vector<std::int64_t> last = lastArcs(ranks, vertices, flow, arcs, ghostRoots);
  auto [numbers, count] = componentNumbers(ranks, flow, last);
  flow.component = valuesAt(ranks, vertices, flow.vertexBegin, numbers, roots);
  flow.componentCount = count;
}

}  // namespace quorin::mpi
