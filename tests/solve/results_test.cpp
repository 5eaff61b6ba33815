/*
 * Checks how a solved flow is turned into per-component results, along with the two numeric
 * helpers that rank and scale a list of values. The helpers are fed plain vectors. The collection
 * tests prepare a flow, solve it and only then call collectResults, because the potentials,
 * weights and solver facts it gathers come from the solve. Graphs are small or regular enough to
 * predict by hand, and their shapes lead to the dense, closed-form and sparse routes.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "solve/results.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A rank is one plus the number of strictly larger values, so ties leave a gap: in {0, 2, 2, -1,
// -1} the zero has two values above it and gets 3, and both -1 entries have three above and get 4.
// NaN gets 0 and does not push the others down.
TEST(RankDescending, HighestFirstTiesShareTheSmallestRankNanHasNone) {
  struct Case {
    std::vector<double> values;
    std::vector<int> ranks;
  };
  const Case cases[] = {
      {{}, {}},
      {{3.0, 1.0, 2.0}, {1, 3, 2}},
      {{5.0, 5.0, 1.0, 5.0}, {1, 1, 4, 1}},
      {{0.0, 2.0, 2.0, -1.0, -1.0}, {3, 1, 1, 4, 4}},
      {{kNan, 1.0, kNan, 0.5}, {0, 1, 0, 2}},
      {{-0.0, 0.0}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(rankDescending(c.values), c.ranks);
}

TEST(ScaleToRange, MapsTheExtremesOntoTheRangeEnds) {
  EXPECT_EQ(scaleToRange({1.0, 2.0, 3.0}, {0.0, 10.0}), (std::vector<double>{0.0, 5.0, 10.0}));
  // A reversed range flips the order: the minimum 1 goes to 10 and the maximum 3 to 0.
  EXPECT_EQ(scaleToRange({1.0, 3.0}, {10.0, 0.0}), (std::vector<double>{10.0, 0.0}));
  // An infinite end keeps the extreme: only the other end moves.
  EXPECT_EQ(scaleToRange({1.0, 3.0}, {0.0, kInf}), (std::vector<double>{0.0, 3.0}));
  EXPECT_EQ(scaleToRange({1.0, 3.0}, {-kInf, 5.0}), (std::vector<double>{1.0, 5.0}));
  // Equal values have no spread to divide by, so they come back unchanged.
  EXPECT_EQ(scaleToRange({2.0, 2.0}, {0.0, 1.0}), (std::vector<double>{2.0, 2.0}));
  // NaN keeps its place and takes no part in finding the extremes. The entries are checked one by
  // one because NaN never compares equal to itself.
  const std::vector<double> withNan = scaleToRange({1.0, kNan, 3.0}, {0.0, 1.0});
  EXPECT_EQ(withNan[0], 0.0);
  EXPECT_TRUE(std::isnan(withNan[1]));
  EXPECT_EQ(withNan[2], 1.0);
}

// Path a > b > c by 1 each (potentials 1, 0, -1), the pair d > e by 2 (a
// complete component once aggregated: 1, -1), and f without arcs.
std::shared_ptr<Flow> solvedTwoParts() {
  // Vertex f has index 5, which no arc names, so it belongs to no component.
  auto flow = preparedFlow({"a", "b", "c", "d", "e", "f"}, {0, 1, 3}, {1, 2, 4}, {1.0, 1.0, 2.0}, "sum");
  stdoutOf([&] { flow->solve(true); });
  return flow;
}

TEST(CollectResults, TwoComponentsAndAnIsolatedVertex) {
  auto flow = solvedTwoParts();
  const Results r = collectResults(*flow, true);
  EXPECT_EQ(r.flowName, flow->getName());
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(r.isolated, std::vector<int>{5});
  EXPECT_EQ(r.settings.aggregation, "sum");
  EXPECT_EQ(r.settings.base, 2.0);
  EXPECT_FALSE(r.settings.range);
  EXPECT_TRUE(r.settings.logflow);
  ASSERT_EQ(r.components.size(), 2u);

  // Component numbers follow the order the forest is grown in.
  const bool pathFirst = r.components[0].vertices.front() == 0;
  const ComponentResult& path = r.components[pathFirst ? 0 : 1];
  const ComponentResult& pair = r.components[pathFirst ? 1 : 0];
  EXPECT_EQ(r.components[0].id, 1);
  EXPECT_EQ(r.components[1].id, 2);
  EXPECT_EQ(path.vertices, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(path.potentials.size(), 3u);
  EXPECT_NEAR(path.potentials[0], 1.0, 1e-12);
  EXPECT_NEAR(path.potentials[1], 0.0, 1e-12);
  EXPECT_NEAR(path.potentials[2], -1.0, 1e-12);
  EXPECT_EQ(path.ranks, (std::vector<int>{1, 2, 3}));
  // base^potential normalised: 2, 1, 1/2 over 3.5.
  EXPECT_NEAR(path.weights[0], 2.0 / 3.5, 1e-12);
  EXPECT_NEAR(path.weights[2], 0.5 / 3.5, 1e-12);
  EXPECT_TRUE(path.scaled.empty());
  EXPECT_TRUE(path.se.empty());
  EXPECT_FALSE(path.sigma);
  EXPECT_EQ(path.arcs, 2u);
  // A path has no cycle, so the potentials reproduce both arcs exactly and the angle is exactly
  // zero.
  EXPECT_EQ(path.inconsistencyDeg, 0.0);
  EXPECT_FALSE(path.critical);
  // Three vertices have three pairs but the path covers only two, so the closed form does not
  // apply.
  EXPECT_EQ(path.solver.method, "dense");
  EXPECT_FALSE(path.solver.residual);

  EXPECT_EQ(pair.vertices, (std::vector<int>{3, 4}));
  // The closed form divides each vertex's net flow by the vertex count, here 2 / 2 and -2 / 2,
  // hence the exact comparison.
  EXPECT_EQ(pair.potentials, (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(pair.solver.method, "complete");
  EXPECT_EQ(pair.arcs, 1u);
}

TEST(CollectResults, RangeInForceGivesScaledValuesPerComponent) {
  auto flow = solvedTwoParts();
  // The range is set after the solve, so it has to take effect when results are collected. On the
  // path, potentials 1, 0, -1 become 10, 5, 0.
  flow->setXrange({0.0, 10.0});
  const Results r = collectResults(*flow, false);
  ASSERT_TRUE(r.settings.range);
  EXPECT_EQ(*r.settings.range, (std::pair<double, double>{0.0, 10.0}));
  for (const ComponentResult& c : r.components) {
    const std::vector<double> expected =
        c.vertices.size() == 3 ? std::vector<double>{10.0, 5.0, 0.0} : std::vector<double>{10.0, 0.0};
    ASSERT_EQ(c.scaled.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(c.scaled[k], expected[k], 1e-12);
  }
}

// Critical values exist for 4..15 vertices: a path of n vertices each time.
TEST(CollectResults, CriticalValuesOnlyWhereTheTableHasThem) {
  // The sizes sit on both sides of each limit: 3 and 16 just outside, 4 and 15 just inside.
  for (const int n : {3, 4, 15, 16}) {
    std::vector<int> heads;
    std::vector<int> tails;
    for (int i = 0; i + 1 < n; ++i) {
      heads.push_back(i);
      tails.push_back(i + 1);
    }
    auto flow = preparedFlow(numberedNames(n), heads, tails, std::vector<double>(heads.size(), 1.0));
    stdoutOf([&] { flow->solve(true); });
    const Results r = collectResults(*flow, false);
    ASSERT_EQ(r.components.size(), 1u);
    EXPECT_EQ(r.components[0].critical.has_value(), n >= 4 && n <= 15) << n;
    if (n == 4) {
      EXPECT_EQ(r.components[0].critical->at5, 5.32);
    }
    if (n == 15) {
      EXPECT_EQ(r.components[0].critical->at10, 21.25);
    }
  }
}

// A cycle of 300 vertices goes to the sparse solver, whatever method it
// picks; a residual is reported exactly for the iterative one.
TEST(CollectResults, SparseSolverReportsItsMethod) {
  const int n = 300;
  std::vector<int> heads;
  std::vector<int> tails;
  for (int i = 0; i < n; ++i) {
    heads.push_back(i);
    // The modulo closes the ring: the last arc runs from vertex 299 back to 0.
    tails.push_back((i + 1) % n);
  }
  auto flow = preparedFlow(numberedNames(n), heads, tails, std::vector<double>(heads.size(), 1.0));
  stdoutOf([&] { flow->solve(true); });
  const SolverFacts facts = collectResults(*flow, false).components.at(0).solver;
  EXPECT_TRUE(facts.method == "cholesky" || facts.method == "conjugate-gradient") << facts.method;
  EXPECT_EQ(facts.residual.has_value(), facts.method == "conjugate-gradient");
}

}  // namespace
}  // namespace quorin
