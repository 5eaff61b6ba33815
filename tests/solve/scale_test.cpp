// Flows normalised to magnitudes near the ends of the double range: the
// potentials are those at norm 1 times the norm, and the index is the same.
// Sums of squares of such values overflow (1e155 squared) or underflow
// (1e-200 squared) in plain double arithmetic.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "solve/standard_errors.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

struct Shape {
  const char* what;
  int vertices;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  const char* method;
};

// A connected graph on n vertices: a path and `extra` random arcs, values
// in [-1, 1].  More than 120 vertices take the sparse solver.
Shape randomShape(const char* what, int n, int extra, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> vertex(0, n - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Shape shape{what, n, {}, {}, {}, "undef"};
  for (int v = 1; v < n; ++v) {
    shape.heads.push_back(v - 1);
    shape.tails.push_back(v);
    shape.values.push_back(value(rng));
  }
  for (int k = 0; k < extra; ++k) {
    const int a = vertex(rng);
    const int b = vertex(rng);
    if (a == b) continue;
    shape.heads.push_back(a);
    shape.tails.push_back(b);
    shape.values.push_back(value(rng));
  }
  return shape;
}

std::vector<Shape> shapes() {
  return {
      // The worked example: the dense Laplacian solve.
      {"four products", 4, {0, 0, 1, 2, 0}, {1, 2, 2, 3, 1}, {2, 1.5, 0.5, 3, 1}, "average"},
      // Every pair once: the closed form.
      {"complete", 4, {0, 0, 0, 1, 1, 2}, {1, 2, 3, 2, 3, 3}, {1, 2, 3, 1.5, 2.5, 0.5}, "sum"},
      randomShape("sparse, tree-like", 300, 20, 1),
      randomShape("sparse, many cycles", 300, 2000, 2),
  };
}

struct Solved {
  std::vector<double> potentials;
  double index = 0.0;
  std::vector<double> weights;
};

Solved solvedAt(const Shape& shape, double norm) {
  auto flow = testing_support::loadedFlow(testing_support::numberedNames(shape.vertices),
                                          shape.heads, shape.tails, shape.values, shape.method);
  flow->normalize(norm);
  flow->makeFlow();
  flow->solve(true);
  return {flow->getX(), flow->getIncIdx().at(1), flow->getW()};
}

TEST(ScaledFlow, PotentialsScaleWithTheNormAndTheIndexStays) {
  for (const Shape& shape : shapes()) {
    const Solved unit = solvedAt(shape, 1.0);
    double largest = 0.0;
    for (const double x : unit.potentials) largest = std::max(largest, std::fabs(x));
    for (const double norm : {1e-300, 1e-200, 1e154, 1e155, 1e300}) {
      SCOPED_TRACE(std::string(shape.what) + " at norm " + std::to_string(norm));
      const Solved scaled = solvedAt(shape, norm);
      ASSERT_EQ(scaled.potentials.size(), unit.potentials.size());
      for (std::size_t v = 0; v < unit.potentials.size(); ++v) {
        ASSERT_TRUE(std::isfinite(scaled.potentials[v])) << "vertex " << v;
        EXPECT_NEAR(scaled.potentials[v] / norm, unit.potentials[v], 1e-12 * largest)
            << "vertex " << v;
      }
      EXPECT_EQ(scaled.index, unit.index);
      for (const double w : scaled.weights) EXPECT_TRUE(std::isfinite(w));
    }
  }
}

// The worked example at norm 1, by hand: up to a constant the potentials are
// Apple 5/9, Pear 1/9, Plum 0 and Fig -1; shifted to zero mean by 1/12.
TEST(ScaledFlow, UnitNormReferenceIsTheHandWorkedExample) {
  const Solved unit = solvedAt(shapes()[0], 1.0);
  const double shift = 1.0 / 12.0;
  const std::vector<double> expected{5.0 / 9 + shift, 1.0 / 9 + shift, shift, -1.0 + shift};
  for (std::size_t v = 0; v < expected.size(); ++v)
    EXPECT_NEAR(unit.potentials[v], expected[v], 1e-14);
  EXPECT_DOUBLE_EQ(unit.index, 4.46);
}

// The flow as prepared is kept as it was: scaling for the solve is undone.
TEST(ScaledFlow, SolvingLeavesTheFlowUnchanged) {
  const std::vector<Shape> all = shapes();
  const Shape& shape = all[0];
  auto flow = testing_support::loadedFlow(testing_support::numberedNames(shape.vertices),
                                          shape.heads, shape.tails, shape.values, shape.method);
  flow->normalize(1e300);
  flow->makeFlow();
  const std::vector<double> before = flow->getdf();
  flow->solve(true);
  EXPECT_EQ(flow->getdf(), before);
}

// The residual sigma of the standard errors is a norm too.
TEST(ScaledFlow, ResidualSigmaScalesWithTheFlow) {
  const std::vector<int> tails{1, 2, 2, 3};
  const std::vector<int> heads{0, 0, 1, 2};
  const std::vector<double> values{1.0, 2.0, 0.5, 1.0};
  const std::vector<double> potentials{1.0, 0.0, -0.5, -1.0};
  const double unit = residualSigma(4, tails, heads, values, potentials);
  // Residuals 0, 0.5, 0, 0.5 with one degree of freedom.
  EXPECT_DOUBLE_EQ(unit, std::sqrt(0.5));
  for (const double norm : {1e-300, 1e-200, 1e155, 1e300}) {
    std::vector<double> v = values;
    std::vector<double> x = potentials;
    for (double& value : v) value *= norm;
    for (double& value : x) value *= norm;
    EXPECT_NEAR(residualSigma(4, tails, heads, v, x) / norm, unit, 1e-15) << norm;
  }
}

}  // namespace
}  // namespace quorin
