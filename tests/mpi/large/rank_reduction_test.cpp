// The rank-order reduction: sums of each rank's items in order, then of the
// ranks in order, the same bits on every rank; and the statistics of a
// component split over the ranks against the same component held whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "distributed_support.h"
#include "mpi/large/rank_reduction.h"
#include "solve/statistics.h"

namespace quorin::mpi {
namespace {

using namespace testing_support;

// Whether `value` has the same bits on every rank.
bool sameOnEveryRank(const Ranks& ranks, double value) {
  std::vector<double> all(static_cast<std::size_t>(ranks.size));
  MPI_Allgather(&value, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, ranks.comm);
  for (const double other : all)
    if (std::memcmp(&other, &value, sizeof value) != 0) return false;
  return true;
}

// 1e16 + 1 rounds back to 1e16 (ties to even), so the sum shows its order:
// split evenly over 1 rank it is ((1e16 + 1) - 1e16) + 1 = 1; over 2,
// (1e16 + 1) + (-1e16 + 1) = 0; over 3, 1e16 + 1 + (-1e16 + 1) = 0.
TEST(RankReduction, SumsEachRankInOrderThenTheRanksInOrder) {
  const Ranks ranks = worldRanks();
  if (ranks.size > 3) GTEST_SKIP() << "sums worked for 1 to 3 ranks";
  const std::vector<double> values{1e16, 1.0, -1e16, 1.0};
  const std::int64_t begin = evenBlockStart(4, ranks.rank, ranks.size);
  const std::int64_t end = evenBlockStart(4, ranks.rank + 1, ranks.size);
  const RankReduction reduction(ranks);
  double totals[2];
  reduction.sum(static_cast<std::size_t>(end - begin), 1,
                [&](std::size_t from, std::size_t to, double* partial) {
                  for (std::size_t i = from; i < to; ++i) partial[0] += values[static_cast<std::size_t>(begin) + i];
                },
                totals);
  const double sums[] = {1.0, 0.0, 0.0};
  EXPECT_EQ(totals[0], sums[ranks.size - 1]);
  reduction.max(static_cast<std::size_t>(end - begin), 2,
                [&](std::size_t from, std::size_t to, double* partial) {
                  for (std::size_t i = from; i < to; ++i)
                    partial[0] = std::max(partial[0], values[static_cast<std::size_t>(begin) + i]);
                },
                -1e300, totals);
  EXPECT_EQ(totals[0], 1e16);
  EXPECT_EQ(totals[1], -1e300);  // a partial no item touches: the start
  reduction.min(static_cast<std::size_t>(end - begin), 1,
                [&](std::size_t from, std::size_t to, double* partial) {
                  for (std::size_t i = from; i < to; ++i)
                    partial[0] = std::min(partial[0], values[static_cast<std::size_t>(begin) + i]);
                },
                0.0, totals);
  EXPECT_EQ(totals[0], -1e16);
  EXPECT_EQ(reduction.total(end - begin), 4);
}

// A random component, the same on every rank, its arcs and vertices split
// over the ranks evenly and unevenly (some slices empty).
TEST(RankReduction, StatisticsOfASplitComponentAreThoseOfTheWhole) {
  const Ranks ranks = worldRanks();
  const RankReduction reduction(ranks);
  std::mt19937 random(11);
  const int n = 60;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  for (int v = 1; v < n; ++v) {  // a spanning path, then chords
    heads.push_back(v);
    tails.push_back(v - 1);
  }
  for (int k = 0; k < 140; ++k) {
    const int h = static_cast<int>(random() % n);
    const int t = static_cast<int>(random() % n);
    if (h == t) continue;
    heads.push_back(h);
    tails.push_back(t);
  }
  std::uniform_real_distribution<double> uniform(-2.0, 3.0);
  std::vector<double> potentials(n);
  for (double& x : potentials) x = uniform(random);
  for (std::size_t k = 0; k < heads.size(); ++k)
    values.push_back(potentials[static_cast<std::size_t>(heads[k])] - potentials[static_cast<std::size_t>(tails[k])] +
                     uniform(random) / 4);
  const ArcSpan whole{values.size(), nullptr, values.data(), heads.data(), tails.data(), potentials.data()};
  const ComponentAngle wholeAngle = componentAngle(whole, true, inOrder());
  const double wholeSigma = residualSigma(whole, n, inOrder());
  std::vector<double> wholeWeights(n);
  const VertexSpan allVertices{potentials.size(), nullptr, potentials.data()};
  potentialWeights(allVertices, 2.0, potentialExtremes(allVertices, inOrder()).hi, wholeWeights.data(), inOrder());
  for (const unsigned seed : {0U, 3U, 8U}) {
    const auto r = static_cast<std::size_t>(ranks.rank);
    const std::vector<std::int64_t> arcPoints = splitPoints(static_cast<std::int64_t>(values.size()), ranks.size, seed);
    const std::vector<std::int64_t> vertexPoints = splitPoints(n, ranks.size, seed + 1);
    const std::vector<int> mine = [&] {
      std::vector<int> arcs;
      for (std::int64_t e = arcPoints[r]; e < arcPoints[r + 1]; ++e) arcs.push_back(static_cast<int>(e));
      return arcs;
    }();
    ArcSpan slice = whole;
    slice.arcs = mine.data();
    slice.count = mine.size();
    const ComponentAngle angle = componentAngle(slice, true, reduction);
    const double sigma = residualSigma(slice, n, reduction);
    EXPECT_EQ(angle.index, wholeAngle.index) << seed;
    EXPECT_NEAR(angle.full, wholeAngle.full, 1e-12) << seed;
    EXPECT_NEAR(sigma, wholeSigma, 1e-14) << seed;
    EXPECT_TRUE(sameOnEveryRank(ranks, angle.full) && sameOnEveryRank(ranks, sigma)) << seed;
    if (ranks.size == 1) {  // one piece in order: quorin's own sums
      EXPECT_EQ(angle.full, componentAngle(whole, true, inOrder()).full);
      EXPECT_EQ(sigma, wholeSigma);
    }
    const VertexSpan vertices{static_cast<std::size_t>(vertexPoints[r + 1] - vertexPoints[r]), nullptr,
                              potentials.data() + vertexPoints[r]};
    const Extremes extremes = potentialExtremes(vertices, reduction);
    EXPECT_EQ(extremes.lo, potentialExtremes(allVertices, inOrder()).lo);
    EXPECT_EQ(extremes.hi, potentialExtremes(allVertices, inOrder()).hi);
    std::vector<double> weights(vertices.count);
    potentialWeights(vertices, 2.0, extremes.hi, weights.data(), reduction);
    for (std::size_t i = 0; i < weights.size(); ++i)
      EXPECT_NEAR(weights[i], wholeWeights[static_cast<std::size_t>(vertexPoints[r]) + i], 1e-15) << seed;
  }
}

}  // namespace
}  // namespace quorin::mpi
