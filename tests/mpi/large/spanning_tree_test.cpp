// The flow integrated along a spanning tree on all ranks: the marked arcs
// make a spanning tree and the potentials reproduce the tree arcs' values,
// on every shape that stresses the hooking
// (paths numbered forwards and backwards, a star whose hub is numbered last,
// a grid, a random tree with chords, a graph with loops and parallel arcs).
#include <gtest/gtest.h>

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "distributed_support.h"
#include "mpi/comm/block_exchange.h"
#include "mpi/large/spanning_tree.h"

namespace quorin::mpi {
namespace {

using testing_support::worldRanks;

struct Graph {
  std::string name;
  int n = 0;
  std::vector<int> heads;
  std::vector<int> tails;
};

Graph path(int n, bool backwards) {
  Graph g{backwards ? "path backwards" : "path", n, {}, {}};
  for (int v = 0; v + 1 < n; ++v) {
    g.heads.push_back(backwards ? n - 1 - v : v + 1);
    g.tails.push_back(backwards ? n - 2 - v : v);
  }
  return g;
}

Graph starWithHubLast(int n) {
  Graph g{"star", n, {}, {}};
  for (int v = 0; v + 1 < n; ++v) {
    g.heads.push_back(v % 2 ? v : n - 1);
    g.tails.push_back(v % 2 ? n - 1 : v);
  }
  return g;
}

Graph grid(int side) {
  Graph g{"grid", side * side, {}, {}};
  for (int v = 0; v < g.n; ++v) {
    if ((v + 1) % side) g.heads.push_back(v + 1), g.tails.push_back(v);
    if (v + side < g.n) g.heads.push_back(v), g.tails.push_back(v + side);
  }
  return g;
}

// A random tree, chords, three loops and a parallel arc, in random order.
Graph treeWithChords(int n, unsigned seed) {
  Graph g{"random tree with chords", n, {}, {}};
  std::mt19937 random(seed);
  for (int v = 1; v < n; ++v) {
    g.heads.push_back(v);
    g.tails.push_back(static_cast<int>(random() % static_cast<unsigned>(v)));
  }
  for (int k = 0; k < n / 10; ++k) {
    g.heads.push_back(static_cast<int>(random() % static_cast<unsigned>(n)));
    g.tails.push_back(static_cast<int>(random() % static_cast<unsigned>(n)));
  }
  for (int k = 0; k < 3; ++k) g.heads.push_back(k * 7), g.tails.push_back(k * 7);
  g.heads.push_back(g.heads[0]);
  g.tails.push_back(g.tails[0]);
  std::vector<std::size_t> order(g.heads.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), random);
  Graph shuffled{g.name, n, {}, {}};
  for (const std::size_t k : order) {
    shuffled.heads.push_back(g.heads[k]);
    shuffled.tails.push_back(g.tails[k]);
  }
  return shuffled;
}

// Rows in even blocks; arc k on rank k % size.  Values of potentials
// sin(v) * 1000 with noise.
RowArcs slice(const Ranks& ranks, const Graph& g, std::vector<double>& allValues) {
  RowArcs arcs;
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, 0.5);
  allValues.clear();
  for (std::size_t k = 0; k < g.heads.size(); ++k) {
    const double value = 1000.0 * (std::sin(g.heads[k]) - std::sin(g.tails[k])) + noise(random);
    allValues.push_back(value);
    if (static_cast<int>(k % static_cast<std::size_t>(ranks.size)) != ranks.rank) continue;
    arcs.heads.push_back(g.heads[k]);
    arcs.tails.push_back(g.tails[k]);
    arcs.numbers.push_back(static_cast<std::int64_t>(k));
    arcs.values.push_back(value);
  }
  return arcs;
}

// Everything on every rank, by number: the potentials of all rows, or the
// tree marks of all arcs.
template <typename T>
std::vector<T> gathered(const Ranks& ranks, const std::vector<T>& mine, const std::vector<std::int64_t>& numbers,
                        std::size_t total) {
  int count = static_cast<int>(mine.size());
  std::vector<int> counts(static_cast<std::size_t>(ranks.size));
  MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, ranks.comm);
  const std::vector<int> offsets = offsetsOf(counts);
  std::vector<int> byteCounts(counts.size());
  std::vector<int> byteOffsets(counts.size());
  for (std::size_t r = 0; r < counts.size(); ++r) {
    byteCounts[r] = counts[r] * static_cast<int>(sizeof(T));
    byteOffsets[r] = offsets[r] * static_cast<int>(sizeof(T));
  }
  std::vector<T> all(static_cast<std::size_t>(offsets.back()));
  std::vector<std::int64_t> allNumbers(all.size());
  MPI_Allgatherv(mine.data(), count * static_cast<int>(sizeof(T)), MPI_BYTE, all.data(), byteCounts.data(),
                 byteOffsets.data(), MPI_BYTE, ranks.comm);
  MPI_Allgatherv(numbers.data(), count, MPI_INT64_T, allNumbers.data(), counts.data(), offsets.data(), MPI_INT64_T,
                 ranks.comm);
  std::vector<T> byNumber(total);
  for (std::size_t i = 0; i < all.size(); ++i) byNumber[static_cast<std::size_t>(allNumbers[i])] = all[i];
  return byNumber;
}

int findRoot(std::vector<int>& parent, int v) {
  while (parent[static_cast<std::size_t>(v)] != v)
    v = parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
  return v;
}

TEST(SpanningTree, IntegratesTheFlowAlongATreeOfEveryShape) {
  const Ranks ranks = worldRanks();
  for (const Graph& g : {path(3000, false), path(3000, true), starWithHubLast(2001), grid(40), treeWithChords(5000, 3),
                         path(2, false)}) {
    SCOPED_TRACE(g.name);
    std::vector<double> values;
    const RowArcs arcs = slice(ranks, g, values);
    const std::int64_t first = evenBlockStart(g.n, ranks.rank, ranks.size);
    const std::int64_t end = evenBlockStart(g.n, ranks.rank + 1, ranks.size);
    const TreeIntegration tree = integrateAlongSpanningTree(ranks, first, static_cast<std::size_t>(end - first), arcs);
    ASSERT_EQ(tree.potentials.size(), static_cast<std::size_t>(end - first));
    std::vector<std::int64_t> rows(tree.potentials.size());
    std::iota(rows.begin(), rows.end(), first);
    const std::vector<double> x = gathered(ranks, tree.potentials, rows, static_cast<std::size_t>(g.n));
    const std::vector<char> onTree = gathered(ranks, tree.onTree, arcs.numbers, g.heads.size());

    EXPECT_EQ(x[0], 0.0) << "the root is row 0";
    std::vector<int> parent(static_cast<std::size_t>(g.n));
    std::iota(parent.begin(), parent.end(), 0);
    int treeArcs = 0;
    for (std::size_t k = 0; k < g.heads.size(); ++k) {
      const int h = g.heads[k];
      const int t = g.tails[k];
      const double difference = x[static_cast<std::size_t>(h)] - x[static_cast<std::size_t>(t)];
      if (onTree[k]) {
        ++treeArcs;
        ASSERT_NE(findRoot(parent, h), findRoot(parent, t)) << "tree arc " << k << " closes a cycle";
        parent[static_cast<std::size_t>(findRoot(parent, h))] = findRoot(parent, t);
        // Sums of a dozen terms near 1000: a few units of their last digit
        // (a solve for the whole potential of the path is off by about 1e-7).
        EXPECT_NEAR(difference, values[k], 1e-10) << "tree arc " << k;
      }
    }
    EXPECT_EQ(treeArcs, g.n - 1) << "a spanning tree has n - 1 arcs";
    EXPECT_GT(tree.rounds, 0);
  }
}

}  // namespace
}  // namespace quorin::mpi
