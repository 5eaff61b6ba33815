#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "solve/weights.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::preparedFlow;

// Potentials set directly, so that the weights can be checked on their own.
// Vertices are numbered in the order the potentials are listed.
class PotentialFlow : public Flow {
 public:
  PotentialFlow(std::map<int, std::map<std::string, double>> potentials, double base)
      : Flow("w") {
    for (const auto& [c, x] : potentials) {
      for (const auto& [name, value] : x) {
        components_[c].push_back(static_cast<int>(vnames_.size()));
        vnames_.push_back(name);
        X_.push_back(value);
      }
    }
    nnum_ = vnames_.size();
    compX_ = std::move(potentials);
    base_ = base;
  }
};

TEST(Weights, TwoVerticesWithBaseTwo) {
  auto flow = preparedFlow({"a", "b"}, {0}, {1}, {1.0}, "sum");
  flow->solve(true);
  EXPECT_DOUBLE_EQ(flow->getCompW().at(1).at("a"), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(flow->getCompW().at(1).at("b"), 1.0 / 3.0);
  EXPECT_EQ(flow->getNameW(), flow->getCompW().at(1));
}

TEST(Weights, BaseOneGivesEqualShares) {
  PotentialFlow flow({{1, {{"a", 2.5}, {"b", -1.0}, {"c", -1.5}, {"d", 0.0}}}}, 1.0);
  flow.makeWeight();
  for (const auto& [name, w] : flow.getCompW().at(1)) EXPECT_DOUBLE_EQ(w, 0.25) << name;
}

TEST(Weights, ConstantShiftOfThePotentialsCancels) {
  PotentialFlow plain({{1, {{"a", 0.3}, {"b", -1.2}, {"c", 0.9}}}}, 3.0);
  PotentialFlow shifted({{1, {{"a", 5.3}, {"b", 3.8}, {"c", 5.9}}}}, 3.0);
  plain.makeWeight();
  shifted.makeWeight();
  for (const auto& [name, w] : plain.getCompW().at(1))
    EXPECT_NEAR(shifted.getCompW().at(1).at(name), w, 1e-12) << name;
}

TEST(Weights, EachComponentSumsToOneAndIndicesFollowTheNames) {
  PotentialFlow flow({{1, {{"a", 1.0}, {"b", 0.0}}}, {2, {{"c", 0.5}, {"d", -0.5}, {"e", 0.0}}}},
                     2.0);
  flow.makeWeight();
  for (const auto& [c, weights] : flow.getCompW()) {
    double sum = 0.0;
    for (const auto& entry : weights) sum += entry.second;
    EXPECT_NEAR(sum, 1.0, 1e-15) << "component " << c;
  }
  EXPECT_DOUBLE_EQ(flow.getCompW().at(1).at("a"), 2.0 / 3.0);
  EXPECT_EQ(flow.getNameW().size(), 5u);
  EXPECT_EQ(flow.getW().at(2), flow.getNameW().at("c"));
}

TEST(Weights, NegativeBaseWithFractionalPotentialPoisonsTheComponent) {
  PotentialFlow flow({{1, {{"a", 0.5}, {"b", 1.0}}}, {2, {{"c", 1.0}, {"d", 2.0}}}}, -2.0);
  flow.makeWeight();
  EXPECT_TRUE(std::isnan(flow.getCompW().at(1).at("a")));
  EXPECT_TRUE(std::isnan(flow.getCompW().at(1).at("b")));
  // (-2)^1 / ((-2)^1 + (-2)^2) = -2 / 2.
  EXPECT_DOUBLE_EQ(flow.getCompW().at(2).at("c"), -1.0);
}

// Powers are taken relative to the largest potential, so that none overflows.
TEST(Weights, LargePotentialsDoNotOverflow) {
  PotentialFlow flow({{1, {{"a", 1500.0}, {"b", -1500.0}}}, {2, {{"c", 2000.0}, {"d", 1999.0}}}},
                     2.0);
  flow.makeWeight();
  EXPECT_EQ(flow.getCompW().at(1).at("a"), 1.0);
  EXPECT_EQ(flow.getCompW().at(1).at("b"), 0.0);
  EXPECT_DOUBLE_EQ(flow.getCompW().at(2).at("c"), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(flow.getCompW().at(2).at("d"), 1.0 / 3.0);
}

// Weights are made on the first request; vertices outside every solved
// component have none.
TEST(Weights, MadeOnRequestOnlyForSolvedComponents) {
  auto flow = preparedFlow({"a", "b", "c"}, {0}, {1}, {1.0}, "sum");
  flow->solve(true);
  EXPECT_DOUBLE_EQ(flow->getW()[0], 2.0 / 3.0);
  EXPECT_TRUE(std::isnan(flow->getW()[2]));
  EXPECT_EQ(flow->getNameW().count("c"), 0u);
}

TEST(Weights, SequenceHelpers) {
  EXPECT_EQ(pribroji(1.0, -2.0), 3.0);
  EXPECT_EQ(calc_sum_abs({}), 0.0);
  EXPECT_EQ(calc_sum_abs({1.0, -3.0, 0.5}), 4.5);

  std::vector<double> mixed{1.0, -3.0};
  normalize_weight(mixed);
  EXPECT_EQ(mixed, (std::vector<double>{0.25, -0.75}));

  std::vector<double> zeros{0.0, 0.0};
  normalize_weight(zeros);
  EXPECT_EQ(zeros, (std::vector<double>{0.0, 0.0}));

  std::vector<double> withNan{1.0, std::numeric_limits<double>::quiet_NaN()};
  normalize_weight(withNan);
  EXPECT_EQ(withNan[0], 1.0);
}

// A reciprocal pairwise-comparison matrix, a[i][j] = how much i is preferred
// over j.  A flow arc states how much its head is preferred over its tail, so
// a[i][j] travels on the arc from j to i (or a[j][i] on the arc from i to j).
// With logarithms to the weight base and complete aggregation, the weights
// are the normalised geometric means of the matrix rows.
TEST(Weights, LogarithmicComparisonMatrixGivesRowGeometricMeans) {
  // The comparisons of examples/car_criteria.flow.
  const std::vector<std::vector<double>> a{{1, 1.0 / 2, 1.0 / 4, 2, 3},
                                           {2, 1, 1.0 / 2, 4, 7},
                                           {4, 2, 1, 7, 9},
                                           {1.0 / 2, 1.0 / 4, 1.0 / 7, 1, 2},
                                           {1.0 / 3, 1.0 / 7, 1.0 / 9, 1.0 / 2, 1}};
  const int n = static_cast<int>(a.size());
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> ratios;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      // Keep the stored ratio at least 1, as a person writing the file would.
      const bool iWins = a[i][j] >= 1.0;
      heads.push_back(iWins ? i : j);
      tails.push_back(iWins ? j : i);
      ratios.push_back(iWins ? a[i][j] : a[j][i]);
    }
  }
  auto flow = testing_support::loadedFlow({"Cost", "Quality", "Safety", "Comfort", "Style"}, heads,
                                          tails, ratios, "sum");
  flow->logFlow();
  flow->makeFlow();
  ASSERT_EQ(flow->getNcomp(), 1);
  ASSERT_TRUE(flow->isComplete(1));
  flow->solve(true);

  std::vector<double> means;
  double total = 0.0;
  for (const auto& row : a) {
    double product = 1.0;
    for (const double r : row) product *= r;
    means.push_back(std::pow(product, 1.0 / n));
    total += means.back();
  }
  const std::vector<std::string> names = flow->getVnames();
  for (int i = 0; i < n; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    EXPECT_NEAR(flow->getNameW().at(name), means[static_cast<std::size_t>(i)] / total, 1e-12)
        << name;
    EXPECT_NEAR(flow->getCompX().at(1).at(name), std::log2(means[static_cast<std::size_t>(i)]),
                1e-12)
        << name;
  }
}

}  // namespace
}  // namespace quorin
