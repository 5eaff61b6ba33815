#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "flow.h"
#include "solve/laplace_solver.h"
#include "solve/laplace_system.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::preparedFlow;

void expectPotentials(const Flow& flow, const std::vector<double>& expected) {
  ASSERT_GE(flow.getX().size(), expected.size());
  for (std::size_t v = 0; v < expected.size(); ++v)
    EXPECT_NEAR(flow.getX()[v], expected[v], 1e-12) << "vertex " << v;
}

TEST(Laplace, PathHasTheTextbookLaplacianAndReproducesTheFlow) {
  auto flow = preparedFlow({"a", "b", "c"}, {0, 1}, {1, 2}, {1.0, 1.0});
  flow->solve(true);
  Eigen::Matrix3d expected;
  expected << 1, -1, 0, -1, 2, -1, 0, -1, 1;
  EXPECT_EQ(flow->getLaplaceSystem().matrix, Eigen::MatrixXd(expected));
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector3d(1.0, 0.0, -1.0));
  expectPotentials(*flow, {1.0, 0.0, -1.0});
  EXPECT_EQ(flow->getIncIdx().at(1), 0.0);
}

// Components are solved side by side, each in its own storage; afterwards
// the working system is the last component's, as when solved one by one.
// Arcs 0: a->b, 1: b->c, 2: d->e; the highest arc makes {d,e} component 1.
TEST(Laplace, WorkingSystemIsTheLastComponentsAfterSeveral) {
  auto flow = preparedFlow({"a", "b", "c", "d", "e"}, {1, 2, 4}, {0, 1, 3}, {1.0, 1.0, 4.0});
  ASSERT_EQ(flow->getNcomp(), 2);
  flow->solve(true);
  Eigen::Matrix3d expected;
  expected << 1, -1, 0, -1, 2, -1, 0, -1, 1;
  EXPECT_EQ(flow->getLaplaceSystem().matrix, Eigen::MatrixXd(expected));
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector3d(-1.0, 0.0, 1.0));
  expectPotentials(*flow, {-1.0, 0.0, 1.0, -2.0, 2.0});
  EXPECT_EQ(flow->solverFacts(1).method, "dense");
  EXPECT_EQ(flow->solverFacts(2).method, "dense");
  EXPECT_EQ(flow->getIncIdx().at(1), 0.0);
  EXPECT_EQ(flow->getIncIdx().at(2), 0.0);
}

TEST(Laplace, PurelyCircularFlowHasZeroPotentials) {
  auto flow = preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3}, {1, 2, 3, 0}, {1, 1, 1, 1});
  flow->solve(true);
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector4d::Zero());
  expectPotentials(*flow, {0.0, 0.0, 0.0, 0.0});
}

TEST(Laplace, CycleWithADiagonalIsTheLeastSquaresFit) {
  auto flow = preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3, 0}, {1, 2, 3, 0, 2},
                           {1, 1, 1, 1, 2});
  flow->solve(true);
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector4d(2.0, 0.0, -2.0, 0.0));
  expectPotentials(*flow, {0.5, 0.0, -0.5, 0.0});
  const auto vectors = flow->setComponentFlowVector(1);
  const std::vector<double>& ax = vectors.at("AX");
  ASSERT_EQ(ax.size(), 5u);
  const double expectedAx[] = {0.5, 0.5, -0.5, -0.5, 1.0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(ax[i], expectedAx[i], 1e-12) << i;
}

// Parallel arcs count once each in the Laplacian, so their potential
// difference is the mean of their flows.
TEST(Laplace, ParallelArcsAreCountedPerArc) {
  auto flow = preparedFlow({"a", "b"}, {0, 0}, {1, 1}, {1.0, 3.0});
  flow->solve(true);
  Eigen::Matrix2d expected;
  expected << 2, -2, -2, 2;
  EXPECT_EQ(flow->getLaplaceSystem().matrix, Eigen::MatrixXd(expected));
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector2d(4.0, -4.0));
  expectPotentials(*flow, {1.0, -1.0});
}

// Rows and columns follow the rank of each vertex inside its component, not
// its global index.
TEST(Laplace, MatrixUsesLocalIndicesOfTheComponent) {
  // Component {2,5,7} (a path 7 -> 5 -> 2) and a separate pair {0,1}.
  auto flow = preparedFlow(testing_support::numberedNames(8), {2, 5, 0}, {5, 7, 1},
                           {1.0, 2.0, 1.0});
  ASSERT_EQ(flow->getNcomp(), 2);
  int pathComponent = 0;
  for (const auto& [c, nodes] : flow->getComponents())
    if (nodes == std::vector<int>{2, 5, 7}) pathComponent = c;
  ASSERT_NE(pathComponent, 0);
  flow->makeFlowDiffEigen(pathComponent);
  flow->makeLaplaceMatrix(pathComponent);
  Eigen::Matrix3d expected;
  expected << 1, -1, 0, -1, 2, -1, 0, -1, 1;
  EXPECT_EQ(flow->getLaplaceSystem().matrix, Eigen::MatrixXd(expected));
  EXPECT_EQ(flow->getLaplaceSystem().rhs, Eigen::Vector3d(1.0, 1.0, -2.0));
  const std::vector<double> x = flow->solveLaplaceEq();
  ASSERT_EQ(x.size(), 3u);
  // Differences along the tree arcs are exact: x2 - x5 = 1, x5 - x7 = 2.
  EXPECT_NEAR(x[0] - x[1], 1.0, 1e-12);
  EXPECT_NEAR(x[1] - x[2], 2.0, 1e-12);
  EXPECT_NEAR(x[0] + x[1] + x[2], 0.0, 1e-12);
}

TEST(Laplace, NormalisationHelpersShiftToZeroMean) {
  std::vector<double> x{4.0, 5.0, 9.0};
  Flow::normalizePotentialEigen(x);
  EXPECT_EQ(x, (std::vector<double>{-2.0, -1.0, 3.0}));

  std::map<int, double> byVertex{{3, 1.0}, {8, 3.0}};
  Flow::normalizePotential(byVertex);
  EXPECT_EQ(byVertex, (std::map<int, double>{{3, -1.0}, {8, 1.0}}));

  EXPECT_EQ(Flow::eigenVector2map({0.5, -0.5}),
            (std::map<int, double>{{0, 0.5}, {1, -0.5}}));
}

}  // namespace
}  // namespace quorin

// The rate rule, against hand-worked predictions: the rate is the log
// reduction per step of the best residual from step k / 4 to step k, and
// the prediction k + log(target / best[k]) / rate.
TEST(PredictsCrawl, HandWorkedPredictions) {
  const auto geometric = [](double first, double factor, int steps) {
    std::vector<double> best{first};
    for (int k = 1; k <= steps; ++k) best.push_back(best.back() * factor);
    return best;
  };
  std::vector<double> paused{1.0, 1.0, 1.0};  // no progress until step 2, then a tenth per step
  for (int k = 3; k <= 10; ++k) paused.push_back(paused.back() * 0.1);
  struct Case {
    const char* what;
    std::vector<double> best;
    double target;
    int budget;
    bool crawl;
  };
  const std::vector<Case> cases = {
      {"a tenth per step: 12 predicted", geometric(1.0, 0.1, 10), 1e-12, 13, false},
      {"a tenth per step, budget below 12", geometric(1.0, 0.1, 10), 1e-12, 11, true},
      {"1% per step: about 2,700 predicted", geometric(1.0, 0.99, 10), 1e-12, 200, true},
      {"no progress at all", std::vector<double>(11, 2.0), 1e-12, 200, true},
      {"a pause up to step k / 4 does not slow the rate: 14 predicted", paused, 1e-12, 15, false},
      {"the same, budget below 14", paused, 1e-12, 13, true},
  };
  for (const Case& c : cases) EXPECT_EQ(quorin::predictsCrawl(c.best, c.target, c.budget), c.crawl) << c.what;
}
