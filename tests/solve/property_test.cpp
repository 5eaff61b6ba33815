// Invariants of the solver on random multigraphs: the potentials solve the
// Laplacian (normal) equation of every component and sum to zero there, the
// weights of a component sum to one, and the inconsistency angle is the angle
// between the flow and the fitted differences: 0 on forests, within [0, 90].
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

struct RandomFlow {
  int vertices = 0;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
};

struct Shape {
  bool forest = false;      // no arcs beyond a spanning tree per group
  bool singleGroup = false;  // connected, every vertex used
};

// Vertices are shuffled into groups; each group of two or more gets a random
// spanning tree and, unless a forest is asked for, extra arcs that may repeat
// or reverse existing pairs.  Some vertices may stay untouched.
RandomFlow randomFlow(std::mt19937& rng, const Shape& shape) {
  std::uniform_int_distribution<int> sizeDist(2, 30);
  RandomFlow flow;
  flow.vertices = sizeDist(rng);
  std::vector<int> order(static_cast<std::size_t>(flow.vertices));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);

  std::uniform_real_distribution<double> valueDist(-10.0, 10.0);
  auto addArc = [&](int h, int t) {
    const bool flip = std::bernoulli_distribution(0.5)(rng);
    flow.heads.push_back(flip ? t : h);
    flow.tails.push_back(flip ? h : t);
    flow.values.push_back(valueDist(rng));
  };

  std::size_t at = 0;
  while (at < order.size()) {
    const std::size_t left = order.size() - at;
    std::size_t size = left;
    if (!shape.singleGroup) size = std::uniform_int_distribution<std::size_t>(1, left)(rng);
    const std::vector<int> group(order.begin() + static_cast<long>(at),
                                 order.begin() + static_cast<long>(at + size));
    at += size;
    for (std::size_t i = 1; i < group.size(); ++i) {
      const std::size_t parent = std::uniform_int_distribution<std::size_t>(0, i - 1)(rng);
      addArc(group[i], group[parent]);
    }
    if (shape.forest || group.size() < 2) continue;
    const std::size_t extra = std::uniform_int_distribution<std::size_t>(0, 2 * group.size())(rng);
    std::uniform_int_distribution<std::size_t> pick(0, group.size() - 1);
    for (std::size_t k = 0; k < extra; ++k) {
      const std::size_t i = pick(rng);
      std::size_t j = pick(rng);
      if (i == j) j = (j + 1) % group.size();
      addArc(group[i], group[j]);
    }
  }
  if (flow.heads.empty()) addArc(order[0], order[1]);  // every vertex alone
  return flow;
}

// Checks every invariant on a prepared and solved flow.
void checkSolution(const Flow& flow, bool forest) {
  const std::vector<int>& heads = flow.getidxin();
  const std::vector<int>& tails = flow.getidxout();
  const std::vector<double>& values = flow.getdf();
  const std::vector<double>& x = flow.getX();

  std::map<int, int> componentOf;
  for (const auto& [c, nodes] : flow.getComponents())
    for (const int v : nodes) componentOf[v] = c;

  // Normal-equation residual A^T (A x - F), per vertex.
  std::vector<double> residual(flow.getNnum(), 0.0);
  std::map<int, std::vector<double>> f;
  std::map<int, std::vector<double>> ax;
  for (std::size_t e = 0; e < heads.size(); ++e) {
    const int h = heads[e];
    const int t = tails[e];
    const double diff = x[static_cast<std::size_t>(h)] - x[static_cast<std::size_t>(t)];
    residual[static_cast<std::size_t>(h)] += diff - values[e];
    residual[static_cast<std::size_t>(t)] -= diff - values[e];
    f[componentOf.at(h)].push_back(values[e]);
    ax[componentOf.at(h)].push_back(diff);
  }

  for (const auto& [c, nodes] : flow.getComponents()) {
    SCOPED_TRACE("component " + std::to_string(c));
    double norm2 = 0.0;
    double xsum = 0.0;
    for (const int v : nodes) {
      norm2 += residual[static_cast<std::size_t>(v)] * residual[static_cast<std::size_t>(v)];
      xsum += x[static_cast<std::size_t>(v)];
      EXPECT_EQ(flow.getCompX().at(c).at(std::string(flow.getIdxToName().at(v))), x[static_cast<std::size_t>(v)]);
    }
    EXPECT_LT(std::sqrt(norm2), 1e-9);
    EXPECT_NEAR(xsum, 0.0, 1e-9);

    double wsum = 0.0;
    for (const auto& entry : flow.getCompW().at(c)) wsum += entry.second;
    EXPECT_NEAR(wsum, 1.0, 1e-12);

    const double index = flow.getIncIdx().at(c);
    if (forest) {
      EXPECT_EQ(index, 0.0);
      continue;
    }
    const std::vector<double>& fc = f[c];
    const std::vector<double>& axc = ax[c];
    const double dot = std::inner_product(axc.begin(), axc.end(), fc.begin(), 0.0);
    const double nf = std::sqrt(std::inner_product(fc.begin(), fc.end(), fc.begin(), 0.0));
    const double nax = std::sqrt(std::inner_product(axc.begin(), axc.end(), axc.begin(), 0.0));
    ASSERT_GT(nax, 0.0);
    EXPECT_GE(index, 0.0);
    EXPECT_LE(index, 90.0);
    const double angle = std::acos(std::min(1.0, dot / (nf * nax))) * 180.0 / 3.141592653589793;
    EXPECT_NEAR(index, angle, 0.005 + 1e-9);
  }
}

struct Case {
  const char* method;
  Shape shape;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.method << (c.shape.forest ? " forest" : " graph")
      << (c.shape.singleGroup ? " connected" : " split");
}

class SolverProperties : public ::testing::TestWithParam<Case> {};

TEST_P(SolverProperties, HoldOnRandomFlows) {
  const Case& param = GetParam();
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const RandomFlow random = randomFlow(rng, param.shape);
    auto flow = testing_support::preparedFlow(testing_support::numberedNames(random.vertices),
                                              random.heads, random.tails, random.values,
                                              param.method);
    const std::string out = testing_support::stdoutOf([&] { flow->solve(true); });
    EXPECT_EQ(out, "");
    checkSolution(*flow, param.shape.forest);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SolverProperties,
    ::testing::Values(Case{"undef", {false, true}}, Case{"undef", {false, false}},
                      Case{"sum", {false, true}}, Case{"sum", {false, false}},
                      Case{"average", {false, false}}, Case{"undef", {true, false}},
                      Case{"sum", {true, true}}),
    [](const ::testing::TestParamInfo<Case>& param) {
      const Case& c = param.param;
      return std::string(c.method) + (c.shape.forest ? "Forest" : "Graph") +
             (c.shape.singleGroup ? "Connected" : "Split");
    });

// Dense complete comparisons go through the closed form; it must satisfy the
// same equation as the Laplace route.
TEST(ClosedFormProperties, CompleteGraphsMeetTheSameInvariants) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    const int n = std::uniform_int_distribution<int>(2, 12)(rng);
    std::uniform_real_distribution<double> valueDist(-5.0, 5.0);
    RandomFlow random;
    random.vertices = n;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        random.heads.push_back(j);
        random.tails.push_back(i);
        random.values.push_back(valueDist(rng));
      }
    auto flow = testing_support::preparedFlow(testing_support::numberedNames(n), random.heads,
                                              random.tails, random.values, "average");
    ASSERT_TRUE(flow->isComplete(1));
    flow->solve(true);
    checkSolution(*flow, false);
  }
}

}  // namespace
}  // namespace quorin
