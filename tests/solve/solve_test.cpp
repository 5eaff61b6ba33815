#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "flow.h"
#include "solve/laplace_system.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::endOf;
using testing_support::Ended;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

TEST(SolveComplete, TwoVerticesSplitTheFlowSymmetrically) {
  auto flow = preparedFlow({"a", "b"}, {0}, {1}, {3.0}, "sum");
  ASSERT_TRUE(flow->isComplete(1));
  flow->solve(true);
  EXPECT_DOUBLE_EQ(flow->getCompX().at(1).at("a"), 1.5);
  EXPECT_DOUBLE_EQ(flow->getCompX().at(1).at("b"), -1.5);
  EXPECT_EQ(flow->getIncIdx().at(1), 0.0);
}

TEST(SolveComplete, TriangleReproducesAConsistentFlow) {
  auto flow = preparedFlow({"a", "b", "c"}, {0, 1, 0}, {1, 2, 2}, {1.0, 1.0, 2.0}, "sum");
  ASSERT_TRUE(flow->isComplete(1));
  flow->solve(true);
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector3d(3.0, 0.0, -3.0));
  const std::map<std::string, double> expected{{"a", 1.0}, {"b", 0.0}, {"c", -1.0}};
  EXPECT_EQ(flow->getCompX().at(1), expected);
  EXPECT_EQ(flow->getX(), (std::vector<double>{1.0, 0.0, -1.0}));
  EXPECT_EQ(flow->getIncIdx().at(1), 0.0);
}

// Without aggregation the arc count proves nothing, so the same triangle goes
// to the Laplace equation, which must agree with the closed form.
TEST(SolveComplete, UnaggregatedTriangleTakesTheLaplaceRouteToTheSameResult) {
  auto flow = preparedFlow({"a", "b", "c"}, {0, 1, 0}, {1, 2, 2}, {1.0, 1.0, 2.0}, "undef");
  ASSERT_FALSE(flow->isComplete(1));
  flow->solve(true);
  EXPECT_EQ(flow->getLaplaceSystem().matrix.rows(), 3);
  const auto& x = flow->getCompX().at(1);
  EXPECT_NEAR(x.at("a"), 1.0, 1e-12);
  EXPECT_NEAR(x.at("b"), 0.0, 1e-12);
  EXPECT_NEAR(x.at("c"), -1.0, 1e-12);
}

TEST(SolveComplete, CompletenessCountsArcsPerComponent) {
  // Four vertices, five arcs: one pair is missing.
  auto missingPair = preparedFlow(testing_support::numberedNames(4), {0, 1, 2, 3, 0},
                                  {1, 2, 3, 0, 2}, {1, 1, 1, 1, 2}, "sum");
  EXPECT_FALSE(missingPair->isComplete(1));
  auto k4 = preparedFlow(testing_support::numberedNames(4), {0, 0, 0, 1, 1, 2},
                         {1, 2, 3, 2, 3, 3}, {1, 2, 3, 1, 2, 1}, "average");
  EXPECT_TRUE(k4->isComplete(1));
}

// Arcs given in both directions between the same pair are merged first, so a
// two-vertex component of opposite arcs is still complete.
TEST(SolveComplete, OppositeArcsAreMergedBeforeTheClosedForm) {
  auto flow = preparedFlow({"a", "b"}, {0, 1}, {1, 0}, {5.0, 1.0}, "sum");
  ASSERT_TRUE(flow->isComplete(1));
  flow->solve(true);
  EXPECT_DOUBLE_EQ(flow->getCompX().at(1).at("a"), 2.0);
  EXPECT_DOUBLE_EQ(flow->getCompX().at(1).at("b"), -2.0);
}

TEST(Solve, ComponentsAreSolvedSeparatelyAndIsolatedVerticesGetNothing) {
  // {0,1,2} a path, {3,4} a pair, 5 touched by no arc.
  auto flow = preparedFlow(testing_support::numberedNames(6), {0, 1, 3}, {1, 2, 4},
                           {1.0, 1.0, 4.0}, "undef");
  const std::string out = stdoutOf([&] { flow->solve(true); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(flow->getCompX().size(), 2u);
  for (const auto& [c, x] : flow->getCompX()) {
    double sum = 0.0;
    for (const auto& entry : x) sum += entry.second;
    EXPECT_NEAR(sum, 0.0, 1e-12) << "component " << c;
    EXPECT_EQ(x.count("5"), 0u) << "component " << c;
  }
  EXPECT_EQ(flow->getNameW().count("5"), 0u);
  EXPECT_NEAR(flow->getX()[3] - flow->getX()[4], 4.0, 1e-12);
  EXPECT_NEAR(flow->getX()[0] - flow->getX()[2], 2.0, 1e-12);
}

// Freed after a solve, the incidence lists come back as they were for
// whatever needs them: a second solve, the spanning forest and the cycles.
TEST(Solve, ReleasedScratchIsRebuiltOnDemand) {
  const auto make = [] {
    return preparedFlow({"a", "b", "c", "d", "e", "f", "g"}, {0, 1, 2, 0, 4, 5}, {1, 2, 3, 2, 5, 6},
                        {1.0, 2.0, -1.0, 0.5, 3.0, 1.0});
  };
  auto fresh = make();
  fresh->solve(true);
  auto released = make();
  released->solve(true);
  const auto incidence = released->incidence();
  const auto start = released->incidenceStart();
  released->releaseSolverScratch();
  EXPECT_TRUE(released->incidence().empty());
  released->solve(true);
  EXPECT_EQ(released->getX(), fresh->getX());
  ASSERT_EQ(released->incidenceStart(), start);
  ASSERT_EQ(released->incidence().size(), incidence.size());
  for (std::size_t k = 0; k < incidence.size(); ++k) {
    EXPECT_EQ(released->incidence()[k].arc, incidence[k].arc);
    EXPECT_EQ(released->incidence()[k].neighbour, incidence[k].neighbour);
  }
  released->releaseSolverScratch();
  EXPECT_EQ(stdoutOf([&] { released->showSpanningForest(); released->showCycles(); }),
            stdoutOf([&] { fresh->showSpanningForest(); fresh->showCycles(); }));
}

TEST(Solve, WithoutTopologyEndsTheRun) {
  auto flow = testing_support::loadedFlow({"a", "b"}, {0}, {1}, {1.0});
  const Ended ended = endOf([&] { flow->solve(true); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "No topology ... \n");
  EXPECT_TRUE(flow->getCompX().empty());
}

// A component of one vertex cannot come out of an arc list without loops;
// this flow forges one (component 3 made of vertex 7) next to two real ones.
class ForgedComponents : public Flow {
 public:
  ForgedComponents() : Flow("forged") {
    loadEdges(testing_support::numberedNames(8), {0, 2}, {1, 3}, {2.0, 4.0});
    setAggmethod("sum");
    makeFlow();
    ncomp_ = 3;
    components_[3] = {7};
    incIdx_[3] = -1.0;
  }
};

TEST(Solve, SingleVertexComponentIsReportedAndLeftUnsolved) {
  ForgedComponents flow;
  ASSERT_EQ(flow.getNcomp(), 3);
  const std::string out = stdoutOf([&] { flow.solve(true); });
  EXPECT_EQ(out, " Component_3 is isolated: {7}\n");
  EXPECT_EQ(flow.getCompX().count(3), 0u);
  EXPECT_EQ(flow.getCompW().count(3), 0u);
  EXPECT_EQ(flow.getIncIdx().at(3), -1.0);
  EXPECT_EQ(flow.getCompX().size(), 2u);
}

}  // namespace
}  // namespace quorin
