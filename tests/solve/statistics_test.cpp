// The statistics of a solved component over spans, against direct
// computations in long double (whose range holds the squares of any double's
// magnitude) and sums worked by hand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "solve/reduction.h"
#include "solve/results.h"
#include "solve/statistics.h"

namespace quorin {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr long double kPi = 3.141592653589793238462643383279L;

// Pieces of the items cut where the test says, combined in order: the way
// a component spread over processes is summed (each process's items in
// order, then the processes in order), in one process.
class PiecesReduction : public Reduction {
 public:
  explicit PiecesReduction(std::vector<std::size_t> cuts) : cuts_(std::move(cuts)) {}

  void sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const override {
    combine(items, width, pass, 0.0, totals, [](double a, double b) { return a + b; });
  }
  void max(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override {
    combine(items, width, pass, start, totals, [](double a, double b) { return std::max(a, b); });
  }
  void min(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override {
    combine(items, width, pass, start, totals, [](double a, double b) { return std::min(a, b); });
  }
  std::int64_t total(std::int64_t mine) const override { return mine; }

 private:
  template <typename Merge>
  void combine(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals,
               Merge merge) const {
    std::vector<std::size_t> ends = cuts_;
    ends.push_back(items);
    std::fill(totals, totals + width, start);
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      std::vector<double> partial(width, start);
      pass(begin, std::min(end, items), partial.data());
      for (std::size_t j = 0; j < width; ++j) totals[j] = merge(totals[j], partial[j]);
      begin = std::min(end, items);
    }
  }

  std::vector<std::size_t> cuts_;
};

double sumOf(const std::vector<double>& values, const Reduction& reduction) {
  double total = 0.0;
  reduction.sum(values.size(), 1,
                [&](std::size_t begin, std::size_t end, double* partial) {
                  for (std::size_t i = begin; i < end; ++i) partial[0] += values[i];
                },
                &total);
  return total;
}

// 1e16 + 1 rounds back to 1e16 (ties to even), so each order of the sum
// has its own result.
TEST(Reduction, BlocksAreSummedInOrderThenCombinedInBlockOrder) {
  const std::vector<double> values{1e16, 1.0, -1e16, 1.0};
  struct Case {
    std::size_t block;
    double sum;  // worked by hand
  };
  const Case cases[] = {
      {0, 1.0},  // ((1e16 + 1) - 1e16) + 1
      {1, 1.0},  // the same, one item per block
      {2, 0.0},  // (1e16 + 1) + (-1e16 + 1) = 1e16 - 1e16
      {3, 1.0},  // (1e16 + 1 - 1e16) + 1
      {4, 1.0},
      {4096, 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(sumOf(values, BlockReduction(c.block)), c.sum) << c.block;
  EXPECT_EQ(sumOf(values, PiecesReduction({2})), 0.0);
  EXPECT_EQ(sumOf(values, PiecesReduction({1})), 0.0);  // 1e16 + ((1 - 1e16) + 1) = 1e16 - 1e16
  EXPECT_EQ(sumOf(values, PiecesReduction({3})), 1.0);  // (1e16 + 1 - 1e16) + 1
  EXPECT_EQ(sumOf({}, BlockReduction(2)), 0.0);
}

TEST(Reduction, ExtremesStartFromTheGivenValue) {
  const std::vector<double> values{3.0, -7.0, 5.0, -1.0, 2.0};
  for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{16}}) {
    const BlockReduction reduction(block);
    const auto pass = [&](bool largest) {
      return [&values, largest](std::size_t begin, std::size_t end, double* partial) {
        for (std::size_t i = begin; i < end; ++i)
          partial[0] = largest ? std::max(partial[0], values[i]) : std::min(partial[0], values[i]);
      };
    };
    double hi = 0.0;
    double lo = 0.0;
    reduction.max(values.size(), 1, pass(true), -kInf, &hi);
    reduction.min(values.size(), 1, pass(false), kInf, &lo);
    EXPECT_EQ(hi, 5.0) << block;
    EXPECT_EQ(lo, -7.0) << block;
    reduction.max(values.size(), 1, pass(true), 10.0, &hi);
    EXPECT_EQ(hi, 10.0) << block;
    reduction.max(0, 1, pass(true), -kInf, &hi);
    EXPECT_EQ(hi, -kInf) << block;
  }
}

// A component as plain arrays: arcs (tail -> head) with values, and the
// potentials by vertex.
struct Component {
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  std::vector<double> potentials;

  ArcSpan span() const {
    return ArcSpan{values.size(), nullptr, values.data(), heads.data(), tails.data(), potentials.data()};
  }
  long double difference(std::size_t k) const {
    return static_cast<long double>(potentials[static_cast<std::size_t>(heads[k])]) -
           static_cast<long double>(potentials[static_cast<std::size_t>(tails[k])]);
  }
  Component scaled(double flowFactor, double potentialFactor) const {
    Component c = *this;
    for (double& v : c.values) v *= flowFactor;
    for (double& x : c.potentials) x *= potentialFactor;
    return c;
  }
};

// The angle between the values and the differences, in degrees.
long double directAngle(const Component& c) {
  long double fx = 0.0L;
  long double ff = 0.0L;
  long double xx = 0.0L;
  for (std::size_t k = 0; k < c.values.size(); ++k) {
    const long double f = c.values[k];
    const long double x = c.difference(k);
    fx += f * x;
    ff += f * f;
    xx += x * x;
  }
  long double cos = fx / std::sqrt(ff * xx);
  if (cos > 1.0L) cos = 1.0L;
  return std::acos(cos) * 180.0L / kPi;
}

std::vector<Component> components() {
  return {
      // A triangle whose third arc contradicts the other two.
      {{1, 2, 0}, {0, 1, 2}, {1.0, 1.0, 0.0}, {-1.0 / 3, 0.0, 1.0 / 3}},
      // A 4-cycle with a chord, potentials not the least-squares ones.
      {{1, 2, 3, 0, 2}, {0, 1, 2, 3, 0}, {1.0, 1.0, 1.0, 1.0, 2.0}, {0.0, 0.75, 1.5, 0.5}},
      // Values of both signs on parallel arcs.
      {{1, 1, 2, 0}, {0, 0, 1, 2}, {0.3, -2.0, 7.5, 1.25}, {1.0, -0.5, 2.0}},
  };
}

TEST(ComponentAngle, IsTheAngleBetweenValuesAndDifferencesAtAnyMagnitude) {
  const std::vector<std::pair<double, double>> factors{{1.0, 1.0}, {1e155, 1e-200}, {1e-300, 1e300}, {1e200, 1e200}};
  for (const Component& base : components()) {
    for (const auto& [flowFactor, potentialFactor] : factors) {
      const Component c = base.scaled(flowFactor, potentialFactor);
      const long double expected = directAngle(c);
      for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        const ComponentAngle angle = componentAngle(c.span(), true, BlockReduction(block));
        EXPECT_EQ(angle.index, std::round(static_cast<double>(expected) * 100.0) / 100.0) << flowFactor;
        EXPECT_NEAR(angle.full, static_cast<double>(expected), 1e-12) << flowFactor;
        EXPECT_EQ(componentAngle(c.span(), false, BlockReduction(block)).full, 0.0);
      }
    }
  }
}

// Near 0 the arc cosine loses half the digits; the full angle keeps them.
TEST(ComponentAngle, FullAngleOfAConsistentFlowIsZero) {
  const Component tree{{1, 2, 3}, {0, 1, 1}, {0.1, 0.2, 0.7}, {0.0, 0.1, 0.3, 0.8}};
  const ComponentAngle angle = componentAngle(tree.span(), true, BlockReduction(0));
  EXPECT_EQ(angle.index, 0.0);
  EXPECT_NEAR(angle.full, 0.0, 1e-12);
  const Component flat{{1, 2, 0}, {0, 1, 2}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}};
  EXPECT_TRUE(std::isnan(componentAngle(flat.span(), true, BlockReduction(0)).index));
  EXPECT_TRUE(std::isnan(componentAngle(flat.span(), true, BlockReduction(0)).full));
}

// The arcs of a component picked out of a larger flow's arrays.
TEST(ComponentAngle, ReadsTheListedArcsOnly) {
  const Component whole = components()[1];
  // Arcs 0, 2 and 4 of the cycle with its chord, and the same three alone.
  const std::vector<int> picked{0, 2, 4};
  ArcSpan span = whole.span();
  span.arcs = picked.data();
  span.count = picked.size();
  Component alone = whole;
  alone.heads = {1, 3, 2};
  alone.tails = {0, 2, 0};
  alone.values = {1.0, 1.0, 2.0};
  const long double expected = directAngle(alone);
  EXPECT_NEAR(componentAngle(span, true, BlockReduction(0)).full, static_cast<double>(expected), 1e-12);
}

long double directSigma(const Component& c, std::int64_t vertices) {
  long double squares = 0.0L;
  for (std::size_t k = 0; k < c.values.size(); ++k) {
    const long double r = c.values[k] - c.difference(k);
    squares += r * r;
  }
  return std::sqrt(squares / static_cast<long double>(static_cast<std::int64_t>(c.values.size()) - vertices + 1));
}

TEST(ResidualSigma, RootMeanSquareOverTheRedundantArcs) {
  for (const Component& base : components()) {
    const auto vertices = static_cast<std::int64_t>(base.potentials.size());
    for (const double factor : {1.0, 1e-300, 1e-200, 1e155, 1e300}) {
      const Component c = base.scaled(factor, factor);
      const long double expected = directSigma(c, vertices);
      for (const PiecesReduction& reduction : {PiecesReduction({}), PiecesReduction({1}), PiecesReduction({1, 2})})
        EXPECT_NEAR(residualSigma(c.span(), vertices, reduction) / factor, static_cast<double>(expected / factor),
                    1e-14)
            << factor;
    }
  }
  // A tree (and anything with fewer arcs) has no redundant arc.
  const Component tree{{1, 2}, {0, 1}, {1.0, 1.0}, {-1.0, 0.0, 1.0}};
  EXPECT_TRUE(std::isnan(residualSigma(tree.span(), 3, inOrder())));
  EXPECT_TRUE(std::isnan(residualSigma(tree.span(), 4, inOrder())));
}

TEST(ResidualSigma, StandardErrorsFromTheDiagonal) {
  struct Case {
    double sigma;
    std::size_t count;
    std::vector<double> diagonal;
    std::vector<double> errors;
  };
  const Case cases[] = {
      {2.0, 3, {0.25, 1.0, 4.0}, {1.0, 2.0, 4.0}},
      {0.5, 2, {16.0, 0.0}, {2.0, 0.0}},
      {kNan, 3, {}, {kNan, kNan, kNan}},
      {kNan, 2, {1.0, 4.0}, {kNan, kNan}},
  };
  for (const Case& c : cases) {
    std::vector<double> errors = c.diagonal;
    errorsFromDiagonal(c.sigma, c.count, errors);
    ASSERT_EQ(errors.size(), c.errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i) {
      if (std::isnan(c.errors[i])) EXPECT_TRUE(std::isnan(errors[i]));
      else EXPECT_EQ(errors[i], c.errors[i]);
    }
  }
}

TEST(PotentialWeights, ExtremesAndNormalisedPowers) {
  struct Case {
    std::vector<double> potentials;
    double base;
  };
  const Case cases[] = {
      {{1.0, 0.0, -1.0}, 2.0},
      {{2.5, -1.0, -1.5, 0.0}, 10.0},
      {{1500.0, 1499.0, 1000.0}, 2.0},    // 2^1500 overflows
      {{-1500.0, -1501.0, -1520.0}, 2.0},  // 2^-1500 underflows
      {{4.0, 4.0}, 3.0},
  };
  for (const Case& c : cases) {
    const VertexSpan span{c.potentials.size(), nullptr, c.potentials.data()};
    for (const PiecesReduction& reduction : {PiecesReduction({}), PiecesReduction({1}), PiecesReduction({0, 2})}) {
      const Extremes extremes = potentialExtremes(span, reduction);
      EXPECT_EQ(extremes.lo, *std::min_element(c.potentials.begin(), c.potentials.end()));
      EXPECT_EQ(extremes.hi, *std::max_element(c.potentials.begin(), c.potentials.end()));
      std::vector<double> weights(c.potentials.size());
      potentialWeights(span, c.base, extremes.hi, weights.data(), reduction);
      for (std::size_t i = 0; i < weights.size(); ++i) {
        // 1 / sum_j base^(x_j - x_i).
        long double inverse = 0.0L;
        for (const double x : c.potentials)
          inverse += std::pow(static_cast<long double>(c.base), static_cast<long double>(x) - c.potentials[i]);
        const auto expected = static_cast<double>(1.0L / inverse);
        EXPECT_NEAR(weights[i], expected, 1e-14 * expected) << c.potentials[i];
      }
    }
  }
}

// Vertices picked out of a larger flow's arrays: only theirs are read and
// written, and NaN potentials take no part in the extremes.
TEST(PotentialWeights, ReadsAndWritesTheListedVerticesOnly) {
  const std::vector<double> potentials{kNan, 1.0, 7.0, 0.0, kNan};
  const std::vector<int> vertices{1, 3, 4};
  const VertexSpan span{vertices.size(), vertices.data(), potentials.data()};
  const Extremes extremes = potentialExtremes(span, inOrder());
  EXPECT_EQ(extremes.lo, 0.0);
  EXPECT_EQ(extremes.hi, 1.0);
  std::vector<double> weights(potentials.size(), -1.0);
  potentialWeights(span, 2.0, extremes.hi, weights.data(), inOrder());
  EXPECT_EQ(weights[0], -1.0);
  EXPECT_EQ(weights[2], -1.0);
  EXPECT_TRUE(std::isnan(weights[1]) && std::isnan(weights[3]) && std::isnan(weights[4]));  // the NaN poisons the sum
  const std::vector<double> none{kNan, kNan};
  const Extremes empty = potentialExtremes(VertexSpan{none.size(), nullptr, none.data()}, inOrder());
  EXPECT_EQ(empty.lo, kInf);
  EXPECT_EQ(empty.hi, -kInf);
}

TEST(SolveScale, OnlyFlowsFarFromOneAreScaled) {
  struct Case {
    std::vector<double> values;
    double scale;
  };
  const Case cases[] = {
      {{0.5, -3.0, 2.0}, 1.0},
      {{1e100, -1e-100}, 1.0},
      {{0.0}, 1.0},
      {{}, 1.0},
      {{kNan, 2.0}, 1.0},
      {{3e150, -1e149}, std::ldexp(1.0, 499)},  // 2^499 <= 3e150 < 2^500
      {{-1e-150, kNan}, std::ldexp(1.0, -499)},  // 2^-499 <= 1e-150 < 2^-498
  };
  for (const Case& c : cases) {
    const ArcSpan span{c.values.size(), nullptr, c.values.data()};
    EXPECT_EQ(solveScale(largestValue(span, BlockReduction(1))), c.scale) << c.values.size();
  }
}

// Any part of a sorted list numbered from its place and the start of its
// first run gives the rank of the whole list: 1 + the values above it.
TEST(RankRuns, PartsOfASortedListNumberAsTheWhole) {
  const std::vector<double> sorted{9.0, 7.0, 7.0, 7.0, 4.0, 2.0, 2.0, -1.0};
  std::vector<int> expected(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    expected[k] = 1;
    for (const double v : sorted) expected[k] += v > sorted[k] ? 1 : 0;
  }
  for (std::size_t begin = 0; begin <= sorted.size(); ++begin) {
    for (std::size_t end = begin; end <= sorted.size(); ++end) {
      std::int64_t runStart = static_cast<std::int64_t>(begin);
      while (runStart > 0 && begin < sorted.size() && sorted[static_cast<std::size_t>(runStart) - 1] == sorted[begin])
        --runStart;
      std::vector<int> ranks(end - begin, 0);
      rankRuns(
          end - begin, [&](std::size_t k) { return sorted[begin + k]; }, static_cast<std::int64_t>(begin), runStart,
          [&](std::size_t k, int rank) { ranks[k] = rank; });
      for (std::size_t k = 0; k < ranks.size(); ++k) EXPECT_EQ(ranks[k], expected[begin + k]) << begin << " " << k;
    }
  }
}

}  // namespace
}  // namespace quorin
