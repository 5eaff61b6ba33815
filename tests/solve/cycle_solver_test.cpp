#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::numberedNames;
using testing_support::preparedFlow;

// Every basic cycle of every component, after solving.
std::vector<double> cycleGains(const Flow& flow) {
  std::vector<double> gains;
  for (const auto& [k, chords] : flow.getChords()) {
    for (const int c : chords) gains.push_back(flow.flowGainAlongCycle(c, 0.0, false));
  }
  return gains;
}

// a, b, c, d with arcs (head, tail, flow) (a,b,1), (b,c,1), (c,d,1), (d,a,1), (a,c,2).
std::shared_ptr<Flow> squareWithDiagonal() {
  return preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3, 0}, {1, 2, 3, 0, 2},
                      {1.0, 1.0, 1.0, 1.0, 2.0});
}

TEST(SolveCycle, SquareWithDiagonal) {
  auto flow = squareWithDiagonal();
  flow->solve(false);
  const std::map<std::string, double> expected{{"a", 0.5}, {"b", 0.0}, {"c", -0.5}, {"d", 0.0}};
  const auto& potentials = flow->getCompX().at(1);
  ASSERT_EQ(potentials.size(), expected.size());
  for (const auto& [name, x] : expected) EXPECT_NEAR(potentials.at(name), x, 1e-12) << name;
  const std::vector<double>& X = flow->getX();
  EXPECT_NEAR(X[0], 0.5, 1e-12);
  EXPECT_NEAR(X[2], -0.5, 1e-12);
  // The method leaves the inconsistency index uncomputed.
  EXPECT_EQ(flow->getIncIdx().at(1), -1.0);
  // The corrected flow is the potential difference of every arc.
  const std::vector<double>& df = flow->getdf();
  const std::vector<double> corrected{0.5, 0.5, -0.5, -0.5, 1.0};
  for (std::size_t e = 0; e < corrected.size(); ++e) EXPECT_NEAR(df[e], corrected[e], 1e-12) << e;
}

TEST(SolveCycle, TreeNeedsNoCorrection) {
  // The path 3 -> 2 -> 1 -> 0 with the branch 2 -> 4.
  auto flow = preparedFlow(numberedNames(5), {0, 1, 2, 4}, {1, 2, 3, 2}, {1.5, -2.0, 0.25, 3.0});
  const std::vector<double> before = flow->getdf();
  flow->solve(false);
  EXPECT_EQ(flow->getdf(), before);
  const std::vector<double>& X = flow->getX();
  const auto& heads = flow->getidxin();
  const auto& tails = flow->getidxout();
  double sum = 0.0;
  for (const double x : X) sum += x;
  EXPECT_NEAR(sum, 0.0, 1e-12);
  for (std::size_t e = 0; e < before.size(); ++e) {
    EXPECT_NEAR(X[heads[e]] - X[tails[e]], before[e], 1e-12) << e;
  }
}

// Flow values that are exact potential differences: the gains are exactly
// zero, so y is zero and nothing moves.
TEST(SolveCycle, ZeroGainCyclesLeaveTheFlowUnchanged) {
  // Potentials 0, 1, 3, 7 on a, b, c, d; arcs a->b, b->c, a->c, c->d, a->d, b->d.
  auto flow = preparedFlow(numberedNames(4), {1, 2, 2, 3, 3, 3}, {0, 1, 0, 2, 0, 1},
                           {1.0, 2.0, 3.0, 4.0, 7.0, 6.0});
  const std::vector<double> before = flow->getdf();
  flow->solve(false);
  EXPECT_EQ(flow->getdf(), before);
  for (const double g : cycleGains(*flow)) EXPECT_EQ(g, 0.0);
}

// A complete component under aggregation keeps the closed form, which
// computes the inconsistency index; the cycle method does not.
TEST(SolveCycle, OnlyComponentsThatAreNotCompleteUseTheCycleMethod) {
  // Component 1: the square with diagonal (5 arcs, 4 vertices); component 2: a triangle.
  auto flow = preparedFlow(numberedNames(7), {0, 1, 2, 3, 0, 5, 6, 6}, {1, 2, 3, 0, 2, 4, 5, 4},
                           {1.0, 1.0, 1.0, 1.0, 2.0, 1.0, 1.0, 2.0}, "sum");
  ASSERT_EQ(flow->getNcomp(), 2);
  flow->solve(false);
  EXPECT_EQ(flow->getIncIdx().at(2), -1.0);  // the square
  EXPECT_NE(flow->getIncIdx().at(1), -1.0);  // the triangle
  for (const double g : cycleGains(*flow)) EXPECT_NEAR(g, 0.0, 1e-12);
}

// ------------------------------------------------------------ property test

struct RandomFlow {
  int vertices;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
};

// A random spanning tree in random arc directions, then extra arcs between
// random distinct vertices (parallel and opposite ones included), all shuffled
// so that the forest grows in passes.
RandomFlow randomConnectedFlow(std::mt19937& rng) {
  RandomFlow f;
  f.vertices = std::uniform_int_distribution<int>(2, 12)(rng);
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  std::bernoulli_distribution coin(0.5);
  std::vector<std::pair<int, int>> arcs;
  for (int v = 1; v < f.vertices; ++v) {
    const int u = std::uniform_int_distribution<int>(0, v - 1)(rng);
    arcs.push_back(coin(rng) ? std::make_pair(u, v) : std::make_pair(v, u));
  }
  const int extra = std::uniform_int_distribution<int>(0, 2 * f.vertices)(rng);
  std::uniform_int_distribution<int> vertex(0, f.vertices - 1);
  for (int i = 0; i < extra; ++i) {
    const int a = vertex(rng);
    int b = vertex(rng);
    while (b == a) b = vertex(rng);
    arcs.emplace_back(a, b);
    if (coin(rng)) arcs.push_back(coin(rng) ? std::make_pair(a, b) : std::make_pair(b, a));
  }
  std::shuffle(arcs.begin(), arcs.end(), rng);
  for (const auto& [head, tail] : arcs) {
    f.heads.push_back(head);
    f.tails.push_back(tail);
    f.values.push_back(value(rng));
  }
  return f;
}

TEST(SolveCycle, AgreesWithTheLaplaceMethodOnRandomConnectedFlows) {
  std::mt19937 rng(20190311);
  for (int round = 0; round < 300; ++round) {
    const RandomFlow f = randomConnectedFlow(rng);
    auto byCycles = preparedFlow(numberedNames(f.vertices), f.heads, f.tails, f.values);
    auto byLaplace = preparedFlow(numberedNames(f.vertices), f.heads, f.tails, f.values);
    ASSERT_EQ(byCycles->getNcomp(), 1) << "round " << round;
    byCycles->solve(false);
    byLaplace->solve(true);
    const std::vector<double>& x = byCycles->getX();
    const std::vector<double>& y = byLaplace->getX();
    ASSERT_EQ(x.size(), y.size()) << "round " << round;
    for (std::size_t v = 0; v < x.size(); ++v) {
      EXPECT_NEAR(x[v], y[v], 1e-9) << "round " << round << ", vertex " << v;
    }
    for (const double g : cycleGains(*byCycles)) EXPECT_LT(std::fabs(g), 1e-9) << "round " << round;
  }
}

}  // namespace
}  // namespace quorin
