// The panel of a component solved on all ranks, found without gathering it:
// listed rows, their ranks, the axis and the histogram against hand-worked
// values, whatever the split of the vertices over the ranks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "distributed_support.h"
#include "mpi/distributed_plot.h"

namespace quorin::mpi {
namespace {

using namespace testing_support;

constexpr int kVertices = 200;

// This rank's block of a 200-vertex component whose vertex v has potential
// potentialOf(v).
template <typename Potential>
void sliceComponent(const Ranks& ranks, unsigned seed, Potential potentialOf, DistributedFlow& flow,
                    LargeComponent& c) {
  const std::vector<std::int64_t> points = splitPoints(kVertices, ranks.size, seed);
  flow.vertexBegin = points[static_cast<std::size_t>(ranks.rank)];
  flow.vertexEnd = points[static_cast<std::size_t>(ranks.rank) + 1];
  c.number = 3;
  c.size = kVertices;
  c.firstRow = flow.vertexBegin;
  c.arcs = 777;
  c.inconsistency = 12.5;
  for (auto v = static_cast<int>(flow.vertexBegin); v < flow.vertexEnd; ++v) {
    flow.names.push_back("v" + std::to_string(v));
    c.vertices.push_back(v);
    c.potentials.push_back(potentialOf(v));
  }
}

std::vector<std::string> namesOf(const std::vector<PlotRow>& rows) {
  std::vector<std::string> names;
  for (const PlotRow& row : rows) names.push_back(row.name);
  return names;
}

// Three levels, the vertices of each scattered over the range: 60 at 2.0
// (v % 10 in 0..2), 80 at 0.4 (3..6), 60 at -1.0 (7..9).  By hand: the axis
// runs from -1 - 0.12 to 2 + 0.12 (4% of the range each side), 40 bins of
// 0.081: -1.0 falls in bin 1 (0.12 / 0.081 = 1.48), 0.4 in bin 18
// (1.52 / 0.081 = 18.8), 2.0 in bin 38 (3.12 / 0.081 = 38.5).  Ties share
// the smallest rank: 1, 61 and 141.
double levels(int v) { return v % 10 < 3 ? 2.0 : v % 10 < 7 ? 0.4 : -1.0; }

TEST(LargePanel, TiedLevelsHandWorked) {
  const Ranks ranks = worldRanks();
  for (const unsigned seed : {0u, 7u, 11u}) {
    DistributedFlow flow;
    LargeComponent c;
    sliceComponent(ranks, seed, levels, flow, c);
    const PlotPanel panel = largePanel(ranks, flow, c, ArcList{});
    if (!ranks.leader()) continue;
    const std::string what = "split seed " + std::to_string(seed);
    EXPECT_EQ(panel.id, 3) << what;
    EXPECT_EQ(panel.vertices, 200u) << what;
    EXPECT_EQ(panel.arcs, 777u) << what;
    EXPECT_EQ(panel.inconsistencyDeg, 12.5) << what;
    EXPECT_TRUE(panel.large) << what;
    EXPECT_FALSE(panel.graph) << what;
    // The top: the first 25 vertices at 2.0 ascending; the bottom: the last
    // 25 at -1.0, ascending too (rank order among equals).
    std::vector<std::string> top;
    std::vector<std::string> bottom;
    for (int v = 0; v < kVertices && top.size() < 25; ++v)
      if (v % 10 < 3) top.push_back("v" + std::to_string(v));
    for (int v = kVertices - 1; v >= 0 && bottom.size() < 25; --v)
      if (v % 10 >= 7) bottom.insert(bottom.begin(), "v" + std::to_string(v));
    EXPECT_EQ(namesOf(panel.top), top) << what;
    EXPECT_EQ(namesOf(panel.bottom), bottom) << what;
    for (const PlotRow& row : panel.top) {
      EXPECT_EQ(row.potential, 2.0) << what;
      EXPECT_EQ(row.rank, 1) << what;
      EXPECT_TRUE(std::isnan(row.se)) << what;
    }
    for (const PlotRow& row : panel.bottom) {
      EXPECT_EQ(row.potential, -1.0) << what;
      EXPECT_EQ(row.rank, 141) << what;
    }
    EXPECT_NEAR(panel.axisLo, -1.12, 1e-12) << what;
    EXPECT_NEAR(panel.axisHi, 2.12, 1e-12) << what;
    std::vector<std::size_t> bins(40, 0);
    bins[1] = 60;
    bins[18] = 80;
    bins[38] = 60;
    EXPECT_EQ(panel.bins, bins) << what;
  }
}

// Distinct potentials in a scrambled order: vertex v has (37 v mod 200) / 100
// - 1, so the values run from -1 to 0.99 in steps of 0.01 and vertex v ranks
// 200 - (37 v mod 200).  The top is the vertices of 199, 198, ... (37 v
// mod 200), the bottom those of 24 down to 0.
TEST(LargePanel, DistinctPotentialsRankedAcrossRanks) {
  const Ranks ranks = worldRanks();
  const auto key = [](int v) { return (37 * v) % kVertices; };
  const auto vertexOfKey = [&](int k) {
    for (int v = 0; v < kVertices; ++v)
      if (key(v) == k) return v;
    return -1;
  };
  for (const unsigned seed : {0u, 5u}) {
    DistributedFlow flow;
    LargeComponent c;
    sliceComponent(ranks, seed, [&](int v) { return key(v) / 100.0 - 1.0; }, flow, c);
    const PlotPanel panel = largePanel(ranks, flow, c, ArcList{});
    if (!ranks.leader()) continue;
    const std::string what = "split seed " + std::to_string(seed);
    ASSERT_EQ(panel.top.size(), 25u) << what;
    ASSERT_EQ(panel.bottom.size(), 25u) << what;
    for (int k = 0; k < 25; ++k) {
      EXPECT_EQ(panel.top[static_cast<std::size_t>(k)].name, "v" + std::to_string(vertexOfKey(199 - k))) << what;
      EXPECT_EQ(panel.top[static_cast<std::size_t>(k)].rank, k + 1) << what;
      EXPECT_EQ(panel.bottom[static_cast<std::size_t>(k)].name, "v" + std::to_string(vertexOfKey(24 - k))) << what;
      EXPECT_EQ(panel.bottom[static_cast<std::size_t>(k)].rank, 176 + k) << what;
    }
    // Range 1.99, margin 0.0796 each side: 40 bins of 2.1492 / 40.
    EXPECT_NEAR(panel.axisLo, -1.0796, 1e-12) << what;
    EXPECT_NEAR(panel.axisHi, 1.0696, 1e-12) << what;
    std::size_t total = 0;
    for (const std::size_t n : panel.bins) total += n;
    EXPECT_EQ(total, 200u) << what;
    std::vector<std::size_t> bins(40, 0);
    for (int k = 0; k < kVertices; ++k)
      ++bins[static_cast<std::size_t>(std::floor((k / 100.0 + 0.0796) / (2.1492 / 40)))];
    EXPECT_EQ(panel.bins, bins) << what;
  }
}

}  // namespace
}  // namespace quorin::mpi
