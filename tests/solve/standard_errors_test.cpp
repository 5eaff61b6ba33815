// Standard errors against hand-worked cases and against the diagonal of the
// pseudo-inverse found by an eigendecomposition of the dense Laplacian.
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "flow.h"
#include "solve/results.h"
#include "solve/standard_errors.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

struct Arcs {
  int n = 0;
  std::vector<int> tails;
  std::vector<int> heads;
};

// diag(L^+) from the eigenpairs of L: sum over the nonzero eigenvalues of
// u_i^2 / lambda.
std::vector<double> referenceDiagonal(const Arcs& g) {
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(g.n, g.n);
  for (std::size_t k = 0; k < g.tails.size(); ++k) {
    const int i = g.tails[k];
    const int j = g.heads[k];
    l(i, i) += 1.0;
    l(j, j) += 1.0;
    l(i, j) -= 1.0;
    l(j, i) -= 1.0;
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(l);
  std::vector<double> diagonal(static_cast<std::size_t>(g.n), 0.0);
  for (int k = 0; k < g.n; ++k) {
    const double lambda = eigen.eigenvalues()(k);
    if (lambda < 1e-9) continue;  // the constants
    for (int i = 0; i < g.n; ++i) diagonal[i] += eigen.eigenvectors()(i, k) * eigen.eigenvectors()(i, k) / lambda;
  }
  return diagonal;
}

void link(Arcs& g, std::mt19937& rng, int a, int b) {
  const bool flip = std::bernoulli_distribution(0.5)(rng);
  g.tails.push_back(flip ? b : a);
  g.heads.push_back(flip ? a : b);
}

Arcs family(const std::string& name, int size, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Arcs g;
  g.n = size;
  if (name == "grid") {
    const int side = static_cast<int>(std::sqrt(size));
    g.n = side * side;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        if (c + 1 < side) link(g, rng, r * side + c, r * side + c + 1);
        if (r + 1 < side) link(g, rng, r * side + c, (r + 1) * side + c);
      }
    return g;
  }
  if (name == "cycle") {
    for (int v = 0; v < size; ++v) link(g, rng, v, (v + 1) % size);
    return g;
  }
  // A long path with a chord every 50 vertices; a tree and a star, each
  // with a few extra arcs; a grid, a path and a random part joined in a row.
  if (name == "path") {
    for (int v = 0; v + 1 < size; ++v) link(g, rng, v, v + 1);
    for (int v = 0; v + 7 < size; v += 50) link(g, rng, v, v + 7);
    return g;
  }
  if (name == "tree" || name == "star") {
    for (int v = 1; v < size; ++v) link(g, rng, name == "star" ? 0 : pick(v), v);
    for (int k = 0; k < 5; ++k) link(g, rng, pick(size - 1), size - 1 - k);
    return g;
  }
  if (name == "mix") {
    const Arcs parts[] = {family("grid", size / 3, seed), family("path", size / 3, seed),
                          family("random", size - 2 * (size / 3), seed)};
    g.n = 0;
    for (const Arcs& part : parts) {
      if (g.n > 0) link(g, rng, pick(g.n), g.n + pick(part.n));
      for (std::size_t k = 0; k < part.tails.size(); ++k) {
        g.tails.push_back(g.n + part.tails[k]);
        g.heads.push_back(g.n + part.heads[k]);
      }
      g.n += part.n;
    }
    return g;
  }
  // "random" and "multi" (some pairs joined twice): a random tree, then more.
  for (int v = 1; v < size; ++v) link(g, rng, pick(v), v);
  for (int k = 0; k < 4 * size; ++k) {
    const int a = pick(size);
    const int b = (a + 1 + pick(size - 1)) % size;
    link(g, rng, a, b);
    if (name == "multi" && k % 3 == 0) link(g, rng, a, b);
  }
  return g;
}

double largestRelativeGap(const std::vector<double>& got, const std::vector<double>& want) {
  double worst = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]) / want[i]);
  return worst;
}

// Triangle 0 -> 1 -> 2 and 0 -> 2, every value 1: the cycle asks for 1 more
// than the chord gives, each arc takes a third of it as residual, RSS = 1/3
// on one degree of freedom; L = 3I - J, so (L^+)_ii = 2/9 and
// SE = sqrt(1/3 * 2/9) = sqrt(2/27).
TEST(StandardErrors, TriangleWorkedByHand) {
  const std::vector<int> tails{0, 1, 0};
  const std::vector<int> heads{1, 2, 2};
  const std::vector<double> values{1, 1, 1};
  const std::vector<double> potentials{-2.0 / 3, 0.0, 2.0 / 3};
  const StandardErrors se = standardErrors(3, tails, heads, values, potentials);
  EXPECT_NEAR(se.sigma, std::sqrt(1.0 / 3), 1e-15);
  ASSERT_EQ(se.se.size(), 3U);
  for (const double s : se.se) EXPECT_NEAR(s, std::sqrt(2.0 / 27), 1e-15);
  EXPECT_EQ(se.method, StandardErrorMethod::dense);
}

// Four-cycle a, b, c, d with the chord a -> c (values 1, 1, 1, 1, 2):
// potentials 0.5, 0, -0.5, 0; residuals 0.5, 0.5, 1.5, 1.5 and 1, RSS = 6 on
// 5 - 4 + 1 = 2 degrees of freedom, sigma = sqrt(3); (L^+)_ii is 3/16 for
// the chord's ends and 5/16 for b and d, so the SEs are 3/4 and sqrt(15)/4.
TEST(StandardErrors, CycleWithChordWorkedByHand) {
  const std::vector<int> tails{1, 2, 3, 0, 2};
  const std::vector<int> heads{0, 1, 2, 3, 0};
  const std::vector<double> values{1, 1, 1, 1, 2};
  const std::vector<double> potentials{0.5, 0.0, -0.5, 0.0};
  const StandardErrors se = standardErrors(4, tails, heads, values, potentials);
  EXPECT_NEAR(se.sigma, std::sqrt(3.0), 1e-15);
  const std::vector<double> expected{0.75, std::sqrt(15.0) / 4, 0.75, std::sqrt(15.0) / 4};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(se.se[i], expected[i], 1e-14) << i;
}

// A tree has no redundant arc: sigma and every SE are undefined, and no
// diagonal is computed.  Two parallel arcs on a pair are one degree of
// freedom: values 1 and 3 fit 2, RSS = 2, and (L^+)_ii = 1/8.
TEST(StandardErrors, TreeUndefinedParallelArcsDefined) {
  const StandardErrors path = standardErrors(3, {1, 2}, {0, 1}, {1, 1}, {1, 0, -1});
  EXPECT_TRUE(std::isnan(path.sigma));
  ASSERT_EQ(path.se.size(), 3U);
  for (const double s : path.se) EXPECT_TRUE(std::isnan(s));
  EXPECT_EQ(path.method, StandardErrorMethod::undefined);

  const StandardErrors pair = standardErrors(2, {1, 1}, {0, 0}, {1, 3}, {1, -1});
  EXPECT_NEAR(pair.sigma, std::sqrt(2.0), 1e-15);
  for (const double s : pair.se) EXPECT_NEAR(s, std::sqrt(2.0) * std::sqrt(1.0 / 8), 1e-15);
}

TEST(StandardErrors, ConsistentFlowHasZeroErrors) {
  const StandardErrors se = standardErrors(3, {0, 1, 0}, {1, 2, 2}, {1, 1, 2}, {-1, 0, 1});
  EXPECT_EQ(se.sigma, 0.0);
  for (const double s : se.se) EXPECT_EQ(s, 0.0);
}

// Each exact method on each family, against the eigendecomposition: dense,
// and selected inversion on the supernodal factor (where built with CHOLMOD)
// and on the simplicial one.  The larger cases give the supernodal factor
// supernodes of many columns whose rows reach into several later ones.
TEST(StandardErrors, ExactMethodsMatchEigendecomposition) {
  const struct {
    const char* family;
    int size;
  } cases[] = {{"random", 150}, {"multi", 90}, {"grid", 144}, {"cycle", 200}, {"random", 2},
               {"path", 400},   {"tree", 300}, {"star", 300}, {"mix", 600},   {"grid", 900},
               {"random", 500}};
  for (const auto& c : cases) {
    const Arcs g = family(c.family, c.size, 11);
    const std::vector<double> want = referenceDiagonal(g);
    for (const auto& [method, supernodal] : {std::pair{StandardErrorMethod::dense, true},
                                             {StandardErrorMethod::selectedInversion, true},
                                             {StandardErrorMethod::selectedInversion, false}}) {
      StandardErrorSettings settings;
      settings.force = method;
      settings.supernodal = supernodal;
      const PseudoInverseDiagonal got = pseudoInverseDiagonal(g.n, g.tails, g.heads, settings);
      EXPECT_EQ(got.method, method);
      EXPECT_LT(largestRelativeGap(got.diagonal, want), 1e-9) << c.family << " " << c.size << " " << supernodal;
    }
  }
}

// The choice: small components dense, sparse ones with little fill by
// selected inversion, large ones with much fill estimated.
TEST(StandardErrors, MethodFollowsTheFactor) {
  StandardErrorSettings settings;
  EXPECT_EQ(pseudoInverseDiagonal(100, family("random", 100, 3).tails, family("random", 100, 3).heads).method,
            StandardErrorMethod::dense);
  const Arcs cycle = family("cycle", 3000, 3);
  EXPECT_EQ(pseudoInverseDiagonal(cycle.n, cycle.tails, cycle.heads).method,
            StandardErrorMethod::selectedInversion);
  settings.denseLimit = 200;
  const Arcs random = family("random", 400, 3);
  EXPECT_EQ(pseudoInverseDiagonal(random.n, random.tails, random.heads, settings).method,
            StandardErrorMethod::estimated);
  settings.denseLimit = 400;
  EXPECT_EQ(pseudoInverseDiagonal(random.n, random.tails, random.heads, settings).method,
            StandardErrorMethod::dense);
}

// The estimate, seeded, reaches its stated accuracy, and the square roots
// (what the standard errors scale) agree with the exact ones within it on
// random comparisons.  On a cycle, where the estimate converges slowly, the
// accuracy it states still bounds its error.
TEST(StandardErrors, EstimateIsWithinItsStatedAccuracy) {
  for (const char* name : {"random", "cycle"}) {
    const Arcs g = family(name, 400, 5);
    StandardErrorSettings settings;
    settings.force = StandardErrorMethod::estimated;
    if (std::string(name) == "cycle") settings.maxProbes = 256;
    const PseudoInverseDiagonal got = pseudoInverseDiagonal(g.n, g.tails, g.heads, settings);
    const std::vector<double> want = referenceDiagonal(g);
    EXPECT_EQ(got.method, StandardErrorMethod::estimated);
    EXPECT_GE(got.probes, settings.minProbes);
    EXPECT_LE(got.probes, settings.maxProbes);
    if (std::string(name) == "random") {
      EXPECT_LE(got.accuracy, settings.targetAccuracy);
    }
    double worst = 0.0;
    for (int i = 0; i < g.n; ++i) {
      if (std::isnan(got.diagonal[i])) continue;  // not settled: no standard error at all
      worst = std::max(worst, std::abs(std::sqrt(got.diagonal[i]) / std::sqrt(want[i]) - 1.0));
    }
    // The accuracy is 1.96 standard deviations for each vertex; the worst
    // of 400 vertices lies further out, within about 4 to 5 of them.
    EXPECT_LE(worst, 2.5 * got.accuracy) << name << " probes " << got.probes;
  }
}

// The caps hold over the minimum of probes and inside the probes' solves:
// a grid (slow to mix) with work for no batch, or for one, or with no time,
// stops there, and a single batch settles nothing, so no entry gets a value
// and the accuracy is unknown.  With room for many batches, every value
// given is within the accuracy stated, which is finite and at most the
// settled bound.
TEST(StandardErrors, CappedEstimateGivesOnlySettledEntries) {
  const Arcs g = family("grid", 400, 9);
  const std::vector<double> want = referenceDiagonal(g);
  const double product = 8.0 * (g.n + 2.0 * static_cast<double>(g.tails.size()));  // a batch's product with L
  for (const auto& [batches, seconds] : {std::pair{0.5, 60.0}, {1.5, 60.0}, {400.0, 0.0}, {400.0, 60.0}}) {
    StandardErrorSettings settings;
    settings.force = StandardErrorMethod::estimated;
    // The solves take about 60 iterations; the cap counts the series' two
    // products too.
    settings.estimateWork = batches * 64.0 * product;
    settings.estimateSeconds = seconds;
    const PseudoInverseDiagonal got = pseudoInverseDiagonal(g.n, g.tails, g.heads, settings);
    int given = 0;
    double worst = 0.0;
    for (int i = 0; i < g.n; ++i) {
      if (std::isnan(got.diagonal[i])) continue;
      ++given;
      worst = std::max(worst, std::abs(std::sqrt(got.diagonal[i] / want[i]) - 1.0));
    }
    if (batches < 2 || seconds == 0.0) {
      EXPECT_LE(got.probes, 8) << batches;
      EXPECT_EQ(given, 0) << batches;
      EXPECT_TRUE(std::isinf(got.accuracy)) << batches;
    } else {
      EXPECT_GT(given, 0);
      EXPECT_LE(got.accuracy, kSettledAccuracy);
      EXPECT_LE(worst, 2.5 * got.accuracy) << "probes " << got.probes;
    }
  }
}

// A tally settles an entry once it has the probes and its own accuracy
// within the bound: entry 0's samples never vary, entry 1's swing by 10
// about a mean of 1, entry 2's estimate is negative.
TEST(StandardErrors, TallySettlesEntryByEntry) {
  ProbeTally tally({1.0, 1.0, -5.0});
  const double sums[] = {8.0, 8.0, 0.0};
  const double squares[] = {8.0, 8.0 * 101.0, 0.0};
  tally.addBatch(8, sums, squares);
  EXPECT_TRUE(std::isnan(tally.diagonal()[0]));  // too few probes to trust a spread
  EXPECT_TRUE(std::isinf(tally.settledAccuracy()));
  tally.addBatch(8, sums, squares);
  const std::vector<double> diagonal = tally.diagonal();
  EXPECT_EQ(diagonal[0], 2.0);
  EXPECT_TRUE(std::isnan(diagonal[1]));
  EXPECT_TRUE(std::isnan(diagonal[2]));
  EXPECT_EQ(tally.settledAccuracy(), 0.0);
  EXPECT_TRUE(std::isinf(tally.worstAccuracy()));
}

// diag(M), M = D^-1 + D^-1 A D^-1 + (D^-1 A)^2 D^-1, from dense matrices,
// against controlDiagonal on the rows as one process holds them all (the
// diagonal stored among the entries) and as blocks of rows without it.
TEST(StandardErrors, ControlDiagonalOfEveryLayout) {
  const Arcs g{5, {0, 1, 2, 3, 0, 0, 4}, {1, 2, 3, 0, 2, 1, 2}};  // 0-1 twice
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(g.n, g.n);
  for (std::size_t k = 0; k < g.tails.size(); ++k) {
    a(g.tails[k], g.heads[k]) += 1.0;
    a(g.heads[k], g.tails[k]) += 1.0;
  }
  const Eigen::VectorXd degree = a.rowwise().sum();
  const Eigen::MatrixXd inverse = degree.cwiseInverse().asDiagonal();
  const Eigen::MatrixXd m = inverse + inverse * a * inverse + inverse * a * inverse * a * inverse;
  // Row i of L: the diagonal (when stored) and -a_ij for each neighbour j, ascending.
  const auto rowsOf = [&](int first, int last, bool diagonal, std::vector<int>& start, std::vector<int>& columns,
                          std::vector<double>& entries) {
    start = {0};
    for (int i = first; i < last; ++i) {
      for (int j = 0; j < g.n; ++j) {
        if (j == i ? !diagonal : a(i, j) == 0.0) continue;
        columns.push_back(j);
        entries.push_back(j == i ? degree(i) : -a(i, j));
      }
      start.push_back(static_cast<int>(columns.size()));
    }
  };
  std::vector<double> inverseDegree;
  for (int i = 0; i < g.n; ++i) inverseDegree.push_back(1.0 / degree(i));
  for (const auto& [first, last, diagonal] : {std::tuple{0, 5, true}, std::tuple{0, 2, false}, std::tuple{2, 5, false}}) {
    std::vector<int> start;
    std::vector<int> columns;
    std::vector<double> entries;
    rowsOf(first, last, diagonal, start, columns, entries);
    const std::vector<double> base =
        controlDiagonal(static_cast<std::size_t>(last - first), first, start.data(), columns.data(), entries.data(),
                        inverseDegree.data() + first, [&](int k) { return inverseDegree[columns[k]]; });
    ASSERT_EQ(base.size(), static_cast<std::size_t>(last - first));
    for (int i = first; i < last; ++i) EXPECT_NEAR(base[i - first], m(i, i), 1e-15) << i;
  }
}

// A whole flow: a random component of 300 vertices (past the dense solver),
// whose flow is hidden potentials plus noise, and a triangle, with an
// isolated vertex between them.  Each component's sigma and SEs against a
// dense least-squares fit of its own arcs.
TEST(StandardErrors, FlowComponentsAgainstDenseLeastSquares) {
  Arcs big = family("random", 300, 17);
  std::mt19937 rng(4);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<double> hidden(static_cast<std::size_t>(big.n));
  for (double& x : hidden) x = noise(rng) * 10;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  for (std::size_t k = 0; k < big.tails.size(); ++k) {
    heads.push_back(big.heads[k]);
    tails.push_back(big.tails[k]);
    values.push_back(hidden[big.heads[k]] - hidden[big.tails[k]] + noise(rng));
  }
  const int t = big.n + 1;  // the triangle t, t+1, t+2; vertex big.n stays alone
  for (const auto& [tail, head, value] : {std::tuple{0, 1, 1.0}, {1, 2, 1.0}, {0, 2, 1.0}}) {
    tails.push_back(t + tail);
    heads.push_back(t + head);
    values.push_back(value);
  }
  auto flow = testing_support::preparedFlow(testing_support::numberedNames(t + 3), heads, tails, values);
  testing_support::stdoutOf([&] { flow->solve(true); });
  Results results = collectResults(*flow, false);
  addStandardErrors(*flow, results);
  ASSERT_EQ(results.components.size(), 2U);

  for (const ComponentResult& component : results.components) {
    // The component's arcs in local indices, found here from the raw lists.
    const int n = static_cast<int>(component.vertices.size());
    std::vector<int> local(static_cast<std::size_t>(t + 3), -1);
    for (int k = 0; k < n; ++k) local[component.vertices[k]] = k;
    Arcs g;
    g.n = n;
    std::vector<double> f;
    for (std::size_t k = 0; k < tails.size(); ++k) {
      if (local[tails[k]] < 0) continue;
      g.tails.push_back(local[tails[k]]);
      g.heads.push_back(local[heads[k]]);
      f.push_back(values[k]);
    }
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(f.size()), n);
    for (std::size_t k = 0; k < f.size(); ++k) {
      a(k, g.heads[k]) = 1.0;
      a(k, g.tails[k]) = -1.0;
    }
    const Eigen::VectorXd fv = Eigen::Map<const Eigen::VectorXd>(f.data(), static_cast<Eigen::Index>(f.size()));
    Eigen::VectorXd x = a.completeOrthogonalDecomposition().solve(fv);
    const double rss = (fv - a * x).squaredNorm();
    const double sigma = std::sqrt(rss / static_cast<double>(f.size() - n + 1));
    ASSERT_TRUE(component.sigma.has_value());
    EXPECT_NEAR(*component.sigma, sigma, 1e-9 * sigma);
    EXPECT_EQ(component.seMethod, "dense");
    const std::vector<double> diagonal = referenceDiagonal(g);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(component.se[k], sigma * std::sqrt(diagonal[k]), 1e-9 * sigma) << k;
  }
  const ComponentResult& triangle = results.components[0].vertices.size() == 3 ? results.components[0]
                                                                              : results.components[1];
  EXPECT_NEAR(triangle.se[0], std::sqrt(2.0 / 27), 1e-12);
}

// The probes of an estimate spread over processes: entry (probe, vertex)
// depends on nothing else, so blocks of vertices drawn separately, at any
// split, give the entries drawn at once; and the entries behave as fair,
// independent signs (each column's mean and each pair's correlation within
// four standard deviations, 1/sqrt(probes), of 0).
TEST(StandardErrors, HashedProbesDoNotDependOnTheSplit) {
  constexpr int kVertices = 48;
  constexpr int kProbes = 1024;
  std::vector<std::vector<double>> whole(kProbes, std::vector<double>(kVertices));
  for (int p = 0; p < kProbes; ++p)
    for (int v = 0; v < kVertices; ++v) whole[p][v] = probeSign(1, p, v);
  for (const std::vector<int>& starts : {std::vector<int>{0, 48}, std::vector<int>{0, 24, 48},
                                         std::vector<int>{0, 1, 30, 48}, std::vector<int>{0, 0, 47, 48}}) {
    for (std::size_t block = 0; block + 1 < starts.size(); ++block)
      for (int p = 0; p < kProbes; p += 97)
        for (int i = 0; i < starts[block + 1] - starts[block]; ++i)
          EXPECT_EQ(probeSign(1, p, starts[block] + i), whole[p][starts[block] + i]);
  }
  const double bound = 4.0 / std::sqrt(static_cast<double>(kProbes));
  for (int v = 0; v < kVertices; ++v) {
    double mean = 0.0;
    for (int p = 0; p < kProbes; ++p) {
      ASSERT_TRUE(whole[p][v] == 1.0 || whole[p][v] == -1.0);
      mean += whole[p][v] / kProbes;
    }
    EXPECT_LE(std::fabs(mean), bound) << "vertex " << v;
    for (int w = v + 1; w < kVertices; ++w) {
      double correlation = 0.0;
      for (int p = 0; p < kProbes; ++p) correlation += whole[p][v] * whole[p][w] / kProbes;
      EXPECT_LE(std::fabs(correlation), bound) << "vertices " << v << ", " << w;
    }
  }
  // Another seed draws other probes.
  int same = 0;
  for (int v = 0; v < kVertices; ++v) same += probeSign(2, 0, v) == whole[0][v];
  EXPECT_LT(same, kVertices);
}

}  // namespace
}  // namespace quorin
