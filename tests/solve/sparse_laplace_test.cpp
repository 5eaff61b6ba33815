// The sparse solver against the dense reference and against independent
// checks: the residual of the normal equations, the zero mean, and the hidden
// potentials of a consistent flow.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "flow.h"
#include "solve/amg_solver.h"
#include "solve/laplace_solver.h"
#include "solve/sparse_cholesky.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

struct Graph {
  std::string family;
  int n = 0;
  std::vector<int> tails;
  std::vector<int> heads;
};

void addArc(Graph& g, std::mt19937& rng, int a, int b) {
  const bool flip = std::bernoulli_distribution(0.5)(rng);
  g.tails.push_back(flip ? b : a);
  g.heads.push_back(flip ? a : b);
}

// A connected graph of the family on about `size` vertices; random ones get
// a random spanning tree first so that they are connected.
Graph makeGraph(const std::string& family, int size, std::mt19937& rng) {
  Graph g{family, size, {}, {}};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  if (family == "grid") {
    const int side = std::max(2, static_cast<int>(std::sqrt(size)));
    g.n = side * side;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        if (c + 1 < side) addArc(g, rng, r * side + c, r * side + c + 1);
        if (r + 1 < side) addArc(g, rng, r * side + c, (r + 1) * side + c);
      }
  } else if (family == "path") {
    for (int v = 0; v + 1 < size; ++v) addArc(g, rng, v, v + 1);
  } else if (family == "tree") {
    for (int v = 1; v < size; ++v) addArc(g, rng, pick(v), v);
  } else if (family == "complete") {
    for (int a = 0; a < size; ++a)
      for (int b = a + 1; b < size; ++b) addArc(g, rng, a, b);
  } else {  // "random", "sparse" (barely more arcs than a tree), "multi" (repeated pairs)
    for (int v = 1; v < size; ++v) addArc(g, rng, pick(v), v);
    const int extra = family == "random" ? 9 * size : family == "sparse" ? size / 4 : 2 * size;
    for (int k = 0; k < extra; ++k) {
      const int a = pick(size);
      const int b = (a + 1 + pick(size - 1)) % size;
      addArc(g, rng, a, b);
      if (family == "multi" && k % 3 == 0) addArc(g, rng, a, b);
    }
  }
  return g;
}

const char* const kFamilies[] = {"random", "sparse", "multi", "grid", "path", "tree", "complete"};

// Flow values of hidden potentials, with noise unless `consistent`.
struct Problem {
  std::vector<double> hidden;  // zero mean
  std::vector<double> values;  // by arc
  std::vector<double> rhs;     // by vertex: inflow minus outflow
};

Problem makeProblem(const Graph& g, std::mt19937& rng, bool consistent) {
  Problem p;
  std::uniform_real_distribution<double> potential(-5.0, 5.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  p.hidden.resize(static_cast<std::size_t>(g.n));
  for (double& x : p.hidden) x = potential(rng);
  const double mean = std::accumulate(p.hidden.begin(), p.hidden.end(), 0.0) / g.n;
  for (double& x : p.hidden) x -= mean;
  p.rhs.assign(static_cast<std::size_t>(g.n), 0.0);
  for (std::size_t k = 0; k < g.tails.size(); ++k) {
    const double f = p.hidden[g.heads[k]] - p.hidden[g.tails[k]] + (consistent ? 0.0 : noise(rng));
    p.values.push_back(f);
    p.rhs[g.heads[k]] += f;
    p.rhs[g.tails[k]] -= f;
  }
  return p;
}

// |L x - b| / |b|, with L applied arc by arc, and |sum x| / n.
double normalResidual(const Graph& g, const std::vector<double>& b, const std::vector<double>& x) {
  std::vector<double> r(b);
  for (std::size_t k = 0; k < g.tails.size(); ++k) {
    const double d = x[g.heads[k]] - x[g.tails[k]];
    r[g.heads[k]] -= d;
    r[g.tails[k]] += d;
  }
  const double rr = std::inner_product(r.begin(), r.end(), r.begin(), 0.0);
  const double bb = std::inner_product(b.begin(), b.end(), b.begin(), 0.0);
  return std::sqrt(rr / std::max(bb, 1e-300));
}

double meanOf(const std::vector<double>& x) {
  return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// Largest difference, relative to the largest magnitude of the reference.
double relativeGap(const std::vector<double>& x, const std::vector<double>& reference) {
  double gap = 0.0;
  double scale = 1e-300;
  for (std::size_t i = 0; i < x.size(); ++i) {
    gap = std::max(gap, std::fabs(x[i] - reference[i]));
    scale = std::max(scale, std::fabs(reference[i]));
  }
  return gap / scale;
}

LaplaceSettings forced(LaplaceMethod method, CholeskyBackend backend = CholeskyBackend::preferred) {
  LaplaceSettings settings;
  settings.forced = method;
  settings.cholesky = backend;
  return settings;
}

// The method a forced multigrid solve reports: without hypre in the build it
// iterates without multigrid.
LaplaceMethod multigridOrIteration() {
  return multigridAvailable() ? LaplaceMethod::multigrid : LaplaceMethod::conjugateGradient;
}

// The solver tests that factorise run once per sparse Cholesky backend built.
class SparseLaplaceByBackend : public ::testing::TestWithParam<CholeskyBackend> {};

std::string backendName(const ::testing::TestParamInfo<CholeskyBackend>& info) {
  return info.param == CholeskyBackend::cholmod ? "cholmod" : info.param == CholeskyBackend::eigen ? "eigen" : "preferred";
}

INSTANTIATE_TEST_SUITE_P(Backends, SparseLaplaceByBackend, ::testing::ValuesIn(builtCholeskyBackends()),
                         backendName);

// The Laplacian of g with vertex 0 grounded (its row and column left out),
// dense.
Eigen::MatrixXd groundedLaplacian(const Graph& g) {
  const int m = g.n - 1;
  Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(m, m);
  for (std::size_t k = 0; k < g.tails.size(); ++k) {
    const int t = g.tails[k] - 1;
    const int h = g.heads[k] - 1;
    if (t >= 0) dense(t, t) += 1.0;
    if (h >= 0) dense(h, h) += 1.0;
    if (t >= 0 && h >= 0) {
      dense(t, h) -= 1.0;
      dense(h, t) -= 1.0;
    }
  }
  return dense;
}

// The backend alone, on grounded Laplacians of a grid, a tree with chords
// and a random graph (symmetric positive definite, both triangles stored,
// as the solver hands them over): its solution solves the system as the
// dense LDLT does, and its factor holds at least the lower triangle.
TEST_P(SparseLaplaceByBackend, FactorisationSolvesAGroundedLaplacianAsTheDenseSolveDoes) {
  std::mt19937 rng(41);
  for (const char* family : {"grid", "sparse", "random"}) {
    SCOPED_TRACE(family);
    const Graph g = makeGraph(family, 400, rng);
    const int m = g.n - 1;  // vertex 0 grounded
    const Eigen::MatrixXd dense = groundedLaplacian(g);
    const SparseCholesky::Matrix a = dense.sparseView();
    std::size_t lowerNonzeros = 0;
    for (int j = 0; j < m; ++j)
      for (int i = j + 1; i < m; ++i) lowerNonzeros += dense(i, j) != 0.0 ? 1 : 0;
    const Eigen::VectorXd b = Eigen::VectorXd::NullaryExpr(m, [&rng](Eigen::Index) {
      return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    });
    const std::unique_ptr<SparseCholesky> ldlt = SparseCholesky::create(GetParam());
    ASSERT_NE(ldlt, nullptr);
    ASSERT_TRUE(ldlt->analyse(a));
    EXPECT_GE(ldlt->factorNonzeros(), lowerNonzeros);
    ASSERT_TRUE(ldlt->factorise(a));
    const Eigen::VectorXd x = ldlt->solve(b);
    const Eigen::VectorXd reference = dense.ldlt().solve(b);
    EXPECT_LT((x - reference).cwiseAbs().maxCoeff() / reference.cwiseAbs().maxCoeff(), 1e-10);
  }
}

// Random components of every family, up to sixty vertices: the three sparse
// methods and the automatic choice (with a low dense limit) agree with the
// dense LDLT to well beyond six significant digits.
TEST_P(SparseLaplaceByBackend, EveryMethodAgreesWithTheDenseReferenceOnSmallComponents) {
  std::mt19937 rng(2024);
  LaplaceSettings automatic;
  automatic.cholesky = GetParam();
  automatic.denseLimit = 1;
  automatic.probeIterations = 2;  // small, so that every branch of the choice runs
  automatic.iterationBudget = 6;
  for (const char* family : kFamilies) {
    for (int trial = 0; trial < 40; ++trial) {
      const int size = std::uniform_int_distribution<int>(2, 60)(rng);
      const Graph g = makeGraph(family, size, rng);
      const Problem p = makeProblem(g, rng, false);
      SCOPED_TRACE(std::string(family) + " n=" + std::to_string(g.n) + " trial " + std::to_string(trial));
      const std::vector<double> dense = solveLaplacianDense(g.n, g.tails, g.heads, p.values);
      for (const LaplaceSettings& settings :
           {forced(LaplaceMethod::cholesky, GetParam()), forced(LaplaceMethod::conjugateGradient),
            forced(LaplaceMethod::multigrid), automatic}) {
        LaplaceOutcome outcome;
        const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, settings, &outcome);
        ASSERT_EQ(x.size(), dense.size());
        EXPECT_NE(outcome.method, LaplaceMethod::dense);
        EXPECT_EQ(outcome.status, SolveStatus::converged);
        EXPECT_EQ(outcome.message, "");
        EXPECT_LT(relativeGap(x, dense), 1e-9);
        EXPECT_NEAR(meanOf(x), 0.0, 1e-12);
      }
    }
  }
}

// One component of a few thousand vertices per family, solved with the
// default settings: the normal equations hold, the potentials have zero
// mean, and a consistent flow gives back its hidden potentials.  The choice
// follows the family: factorisation on trees, paths and grids, iteration on
// random graphs; a tree with a few random chords may go either way.
TEST_P(SparseLaplaceByBackend, LargeComponentsOfEveryFamilySolveTheNormalEquations) {
  struct Case {
    const char* family;
    int size;
    LaplaceMethod expected;  // dense: either sparse method
  };
  const Case cases[] = {{"random", 3000, LaplaceMethod::conjugateGradient},
                        {"multi", 3000, LaplaceMethod::conjugateGradient},
                        {"sparse", 3000, LaplaceMethod::dense},
                        {"grid", 4900, LaplaceMethod::cholesky},
                        {"path", 5000, LaplaceMethod::spanningTree},
                        {"tree", 5000, LaplaceMethod::spanningTree},
                        {"complete", 400, LaplaceMethod::conjugateGradient}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const Graph g = makeGraph(c.family, c.size, rng);
    for (const bool consistent : {false, true}) {
      const Problem p = makeProblem(g, rng, consistent);
      LaplaceSettings settings;
      settings.cholesky = GetParam();
      LaplaceOutcome outcome;
      const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, settings, &outcome);
      EXPECT_EQ(outcome.status, SolveStatus::converged);
      if (c.expected != LaplaceMethod::dense) {
        EXPECT_EQ(outcome.method, c.expected);
      } else {
        EXPECT_NE(outcome.method, LaplaceMethod::dense);
      }
      EXPECT_LT(normalResidual(g, p.rhs, x), 1e-10);
      EXPECT_LE(outcome.residual, 1e-10);
      EXPECT_NEAR(meanOf(x), 0.0, 1e-10);
      if (consistent) {
        EXPECT_LT(relativeGap(x, p.hidden), 1e-8);
      }
    }
  }
}

// On a long path the Laplacian's condition number is the square of its
// length, and a solve for the whole potential loses digits at its far end.
// With a few chords the component still needs a solve; a consistent flow
// must still give back every hidden potential to far more than six digits.
TEST_P(SparseLaplaceByBackend, LongPathWithChordsKeepsItsDigits) {
  std::mt19937 rng(3);
  Graph g = makeGraph("path", 300000, rng);
  for (const int a : {10, 150000, 299000}) addArc(g, rng, a, a + 7);
  const Problem p = makeProblem(g, rng, true);
  LaplaceSettings settings;
  settings.cholesky = GetParam();
  LaplaceOutcome outcome;
  const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, settings, &outcome);
  EXPECT_EQ(outcome.method, LaplaceMethod::cholesky);
  EXPECT_LT(relativeGap(x, p.hidden), 1e-9);
}

// Multigrid forced on components of a few thousand vertices of every shape
// that a crawl can come from, and some it never gets: its potentials agree
// with the factorisation's to far more than six significant digits, solve
// the normal equations and give back the hidden potentials of a consistent
// flow.  On grids it needs few iterations, whatever their size.
TEST(SparseLaplace, MultigridAgreesWithTheFactorisation) {
  struct Case {
    const char* family;
    int size;
  };
  const Case cases[] = {{"grid", 2500}, {"grid", 10000}, {"random", 3000}, {"multi", 2000},
                        {"sparse", 4000}, {"path", 5000}, {"complete", 150}};
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size));
    const Graph g = makeGraph(c.family, c.size, rng);
    for (const bool consistent : {false, true}) {
      const Problem p = makeProblem(g, rng, consistent);
      LaplaceOutcome outcome;
      const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, forced(LaplaceMethod::multigrid), &outcome);
      const std::vector<double> reference = solveLaplacian(g.n, g.tails, g.heads, p.values, forced(LaplaceMethod::cholesky));
      if (std::string(c.family) != "path") {  // a path is a tree: nothing left to solve
        EXPECT_EQ(outcome.method, multigridOrIteration());
      }
      if (std::string(c.family) == "grid" && multigridAvailable()) {
        EXPECT_LE(outcome.iterations, 20);
      }
      EXPECT_LT(relativeGap(x, reference), 1e-9);
      EXPECT_LT(normalResidual(g, p.rhs, x), 1e-10);
      EXPECT_LE(outcome.residual, 1e-12);
      EXPECT_NEAR(meanOf(x), 0.0, 1e-10);
      if (consistent) {
        EXPECT_LT(relativeGap(x, p.hidden), 1e-8);
      }
    }
  }
}

// The choice: a grid on which the iteration crawls is factorised below the
// multigrid threshold and solved by multigrid from it on, where built in; a
// random graph keeps the plain iteration whatever the threshold.
TEST(SparseLaplace, CrawlingComponentsFromTheThresholdOnTakeMultigrid) {
  std::mt19937 rng(23);
  const Graph grid = makeGraph("grid", 4900, rng);
  const Graph random = makeGraph("random", 3000, rng);
  struct Case {
    const Graph* graph;
    int threshold;
    LaplaceMethod expected;
  };
  const LaplaceMethod large = multigridAvailable() ? LaplaceMethod::multigrid : LaplaceMethod::cholesky;
  const Case cases[] = {{&grid, 4901, LaplaceMethod::cholesky},
                        {&grid, 4900, large},
                        {&random, 1, LaplaceMethod::conjugateGradient}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graph->family + " threshold " + std::to_string(c.threshold));
    const Problem p = makeProblem(*c.graph, rng, false);
    LaplaceSettings settings;
    settings.multigridMinVertices = c.threshold;
    LaplaceOutcome outcome;
    const std::vector<double> x = solveLaplacian(c.graph->n, c.graph->tails, c.graph->heads, p.values, settings, &outcome);
    EXPECT_EQ(outcome.method, c.expected);
    EXPECT_LT(normalResidual(*c.graph, p.rhs, x), 1e-10);
  }
}

// Through the flow: a component above the dense limit takes the sparse path
// and its potentials, names and inconsistency index are stored as for a
// small one.
TEST(SparseLaplace, FlowSolvesALargeComponentBesideSmallOnes) {
  std::mt19937 rng(5);
  Graph g = makeGraph("grid", 900, rng);
  const int pairStart = g.n;
  g.tails.push_back(pairStart);  // a separate pair, solved densely
  g.heads.push_back(pairStart + 1);
  g.n += 2;
  const Problem p = makeProblem(g, rng, false);
  auto flow = testing_support::preparedFlow(testing_support::numberedNames(g.n), g.heads, g.tails, p.values);
  flow->solve(true);
  ASSERT_EQ(flow->getNcomp(), 2);

  std::vector<double> x = flow->getX();
  x.resize(static_cast<std::size_t>(g.n));
  Graph grid = g;
  grid.n = pairStart;
  grid.tails.pop_back();
  grid.heads.pop_back();
  std::vector<double> gridRhs(p.rhs.begin(), p.rhs.begin() + pairStart);
  const std::vector<double> gridX(x.begin(), x.begin() + pairStart);
  EXPECT_LT(normalResidual(grid, gridRhs, gridX), 1e-10);
  EXPECT_NEAR(meanOf(gridX), 0.0, 1e-10);
  EXPECT_NEAR(x[pairStart + 1] - x[pairStart], p.values.back(), 1e-12);
  for (const auto& [c, nodes] : flow->getComponents()) {
    const double index = flow->getIncIdx().at(c);
    EXPECT_GE(index, 0.0);
    EXPECT_LE(index, 90.0);
    for (const int v : nodes) EXPECT_EQ(flow->getCompX().at(c).at(std::to_string(v)), x[v]);
  }
}

// hypre's multigrid-preconditioned iteration on its own, on the grounded
// Laplacian of a grid: with room to converge it reaches the tolerance and
// the dense solution, and says converged; stopped after one step it says
// notConverged and why; without hypre in the build it says failed.
TEST(Multigrid, SaysWhetherItConverged) {
  std::mt19937 rng(43);
  const Graph g = makeGraph("grid", 900, rng);
  const int m = g.n - 1;  // vertex 0 grounded
  const Eigen::MatrixXd dense = groundedLaplacian(g);
  Eigen::SparseMatrix<double, Eigen::RowMajor, int> a = dense.sparseView();
  a.makeCompressed();
  const Eigen::VectorXd b = Eigen::VectorXd::NullaryExpr(m, [&rng](Eigen::Index) {
    return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
  });
  const Eigen::VectorXd reference = dense.ldlt().solve(b);
  struct Case {
    int maxIterations;
    SolveStatus expected;
  };
  for (const Case& c : {Case{100, SolveStatus::converged}, Case{1, SolveStatus::notConverged}}) {
    SCOPED_TRACE(c.maxIterations);
    Eigen::VectorXd x = Eigen::VectorXd::Zero(m);
    const MultigridOutcome outcome =
        solveMultigrid(m, a.outerIndexPtr(), a.innerIndexPtr(), a.valuePtr(), b.data(), x.data(), 1e-12,
                       c.maxIterations);
    if (!multigridAvailable()) {
      EXPECT_EQ(outcome.status, SolveStatus::failed);
      EXPECT_EQ(outcome.message, "multigrid is not built in");
      continue;
    }
    EXPECT_EQ(outcome.status, c.expected);
    const double gap = (x - reference).cwiseAbs().maxCoeff() / reference.cwiseAbs().maxCoeff();
    if (c.expected == SolveStatus::converged) {
      EXPECT_EQ(outcome.message, "");
      EXPECT_LE(outcome.residual, 1e-12);
      EXPECT_LT(gap, 1e-9);
    } else {
      EXPECT_EQ(outcome.iterations, 1);
      EXPECT_GT(outcome.residual, 1e-12);
      EXPECT_GT(gap, 1e-6);
      EXPECT_NE(outcome.message.find("after 1 iteration (tolerance 1e-12)"), std::string::npos) << outcome.message;
    }
  }
}

// The verdict of a solve whose iterations are capped: an iteration stopped
// by the cap with no method after it leaves the solve notConverged, with
// potentials that visibly miss the normal equations and a message that
// gives the residual and the iterations; where a method follows the capped
// one (the probe before a factorisation), the solve still converges.
TEST(SparseLaplace, AnIterationStoppedByItsCapIsNotConverged) {
  struct Case {
    const char* what;
    const char* family;
    std::optional<LaplaceMethod> forcedMethod;
    int maxIterations;
    std::size_t factorLimit;
    SolveStatus expected;
    LaplaceMethod method;
  };
  const std::size_t unlimited = LaplaceSettings{}.factorLimit;
  const Case cases[] = {
      {"forced iteration, capped", "grid", LaplaceMethod::conjugateGradient, 5, unlimited,
       SolveStatus::notConverged, LaplaceMethod::conjugateGradient},
      {"forced multigrid, capped, then the capped iteration", "grid", LaplaceMethod::multigrid, 1, unlimited,
       SolveStatus::notConverged, LaplaceMethod::conjugateGradient},
      {"no factor allowed: the last resort capped", "grid", std::nullopt, 4, 0, SolveStatus::notConverged,
       LaplaceMethod::conjugateGradient},
      {"the probe capped, then factorised", "random", std::nullopt, 3, unlimited, SolveStatus::converged,
       LaplaceMethod::cholesky},
      {"forced iteration, cap not reached", "random", LaplaceMethod::conjugateGradient, 1000, unlimited,
       SolveStatus::converged, LaplaceMethod::conjugateGradient},
  };
  std::mt19937 rng(29);
  const Graph grid = makeGraph("grid", 2500, rng);
  const Graph random = makeGraph("random", 2000, rng);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Graph& g = std::string(c.family) == "grid" ? grid : random;
    const Problem p = makeProblem(g, rng, false);
    LaplaceSettings settings;
    settings.forced = c.forcedMethod;
    settings.maxIterations = c.maxIterations;
    settings.factorLimit = c.factorLimit;
    LaplaceOutcome outcome;
    const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, settings, &outcome);
    ASSERT_EQ(x.size(), static_cast<std::size_t>(g.n));
    EXPECT_EQ(outcome.status, c.expected);
    EXPECT_EQ(outcome.method, c.method);
    if (c.expected == SolveStatus::converged) {
      EXPECT_EQ(outcome.message, "");
      EXPECT_LT(normalResidual(g, p.rhs, x), 1e-10);
      continue;
    }
    EXPECT_GT(normalResidual(g, p.rhs, x), 1e-6);
    EXPECT_GT(outcome.residual, settings.tolerance);
    const std::string count = " after " + std::to_string(outcome.iterations) + " iterations (tolerance 1e-12)";
    EXPECT_EQ(outcome.message.rfind("relative residual ", 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find(count), std::string::npos) << outcome.message;
    // The residual in the message is the one reported, to three digits.
    const double said = std::stod(outcome.message.substr(std::string("relative residual ").size()));
    EXPECT_NEAR(said, outcome.residual, 5e-3 * outcome.residual);
    if (c.forcedMethod == LaplaceMethod::conjugateGradient) {
      EXPECT_EQ(outcome.iterations, c.maxIterations);
    }
  }
}

// An external solver receives the grounded correction system of the
// components at its size and above, and its answer becomes their potentials:
// here a dense solve of the grounded Laplacian it is handed, which must
// reproduce the dense reference.  Smaller components and
// the dense path never reach it.
TEST(SparseLaplace, ExternalSolverTakesTheGroundedSystemOfLargeComponents) {
  std::mt19937 rng(11);
  int calls = 0;
  LaplaceSettings settings;
  settings.externalMinVertices = 200;
  settings.external = [&calls](const GroundedSystem& system) {
    ++calls;
    const int m = system.rows;
    Eigen::MatrixXd grounded = Eigen::MatrixXd::Zero(m, m);
    for (int r = 0; r < m; ++r)
      for (int k = system.rowStart[r]; k < system.rowStart[r + 1]; ++k)
        grounded(r, system.columns[k]) = system.values[k];
    EXPECT_TRUE(grounded.isApprox(grounded.transpose()));
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(system.rhs, m);
    const Eigen::VectorXd x = grounded.ldlt().solve(b);
    return ExternalSolution{std::vector<double>(x.data(), x.data() + m), 0, 0.0, SolveStatus::converged, {}};
  };
  for (const int size : {150, 250}) {
    const Graph g = makeGraph("random", size, rng);
    const Problem p = makeProblem(g, rng, false);
    LaplaceOutcome outcome;
    const std::vector<double> x = solveLaplacian(g.n, g.tails, g.heads, p.values, settings, &outcome);
    EXPECT_EQ(outcome.method, size >= 200 ? LaplaceMethod::external : LaplaceMethod::conjugateGradient);
    EXPECT_LT(relativeGap(x, solveLaplacianDense(g.n, g.tails, g.heads, p.values)), 1e-9);
  }
  EXPECT_EQ(calls, 1);

  settings.externalMinVertices = 0;
  const Graph small = makeGraph("random", 50, rng);
  const Problem p = makeProblem(small, rng, false);
  auto flow = testing_support::preparedFlow(testing_support::numberedNames(small.n), small.heads, small.tails,
                                            p.values);
  flow->setLaplaceSettings(settings);
  flow->solve(true);
  EXPECT_EQ(calls, 1);  // at most denseLimit vertices: the dense path
}

}  // namespace
}  // namespace quorin
