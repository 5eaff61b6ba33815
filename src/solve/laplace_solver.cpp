// Dense and sparse solvers of a component's Laplacian equation.
#include "solve/laplace_solver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#ifdef QUORIN_HAVE_CHOLMOD
#include <Eigen/CholmodSupport>
#endif

#include "solve/laplace_system.h"

namespace quorin {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

#ifdef QUORIN_HAVE_CHOLMOD
// CHOLMOD chooses a supernodal factorisation (dense blocks through BLAS)
// where the factor is dense enough, as on grids, which is several times
// faster there than a column-by-column one.  Minimum-degree ordering: nested
// dissection orders grids with less fill but costs more than it saves.
class Factorisation : public Eigen::CholmodDecomposition<SparseMatrix, Eigen::Lower> {
 public:
  Factorisation() {
    cholmod().print = 0;  // failures are read from info(), never printed
    cholmod().nmethods = 1;
    cholmod().method[0].ordering = CHOLMOD_AMD;
    cholmod().postorder = 1;
  }
  // Valid after analyzePattern, before any numeric work.
  std::size_t factorNonzeros() { return static_cast<std::size_t>(cholmod().lnz); }
};
#else
// SimplicialLDLT that reports the size of its factor after the symbolic
// analysis, before any numeric work is spent on it.
class Factorisation : public Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower> {
 public:
  std::size_t factorNonzeros() const {
    std::size_t total = 0;
    for (Eigen::Index j = 0; j < m_nonZerosPerCol.size(); ++j)
      total += static_cast<std::size_t>(m_nonZerosPerCol(j));
    return total;
  }
};
#endif

// Sorts a short run of row indices; columns of a Laplacian are mostly short
// and often nearly sorted already.
void sortRows(int* first, int* last) {
  if (last - first > 16) {
    std::sort(first, last);
    return;
  }
  for (int* i = first + 1; i < last; ++i) {
    const int value = *i;
    int* j = i;
    for (; j > first && *(j - 1) > value; --j) *j = *(j - 1);
    *j = value;
  }
}

// The Laplacian with the row and column of the last vertex removed (the
// vertex is grounded at potential 0): symmetric positive definite for a
// connected graph.  Both triangles are stored, for the iteration's products.
// Built column by column straight into compressed storage: a bucket of row
// indices per column, sorted, with repeated rows (parallel arcs) merged.
SparseMatrix groundedLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads) {
  const int ground = n - 1;
  std::vector<double> degree(static_cast<std::size_t>(ground), 0.0);
  std::vector<int> start(static_cast<std::size_t>(ground) + 2, 0);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    if (i == j) continue;
    if (i != ground) degree[i] += 1.0;
    if (j != ground) degree[j] += 1.0;
    if (i != ground && j != ground) {
      ++start[i + 2];
      ++start[j + 2];
    }
  }
  for (std::size_t c = 2; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<int> rows(static_cast<std::size_t>(start.back()));
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    if (i == j || i == ground || j == ground) continue;
    rows[start[i + 1]++] = j;
    rows[start[j + 1]++] = i;
  }

  SparseMatrix laplacian(ground, ground);
  laplacian.resizeNonZeros(static_cast<Eigen::Index>(rows.size()) + ground);
  int* outer = laplacian.outerIndexPtr();
  int* inner = laplacian.innerIndexPtr();
  double* value = laplacian.valuePtr();
  int at = 0;
  for (int c = 0; c < ground; ++c) {
    outer[c] = at;
    int* first = rows.data() + start[c];
    int* last = rows.data() + start[c + 1];
    sortRows(first, last);
    bool diagonal = false;
    for (const int* r = first; r < last; ++r) {
      if (!diagonal && *r > c) {
        inner[at] = c;
        value[at++] = degree[c];
        diagonal = true;
      }
      if (at > outer[c] && inner[at - 1] == *r) {
        value[at - 1] -= 1.0;
      } else {
        inner[at] = *r;
        value[at++] = -1.0;
      }
    }
    if (!diagonal) {
      inner[at] = c;
      value[at++] = degree[c];
    }
  }
  outer[ground] = at;
  laplacian.resizeNonZeros(at);
  return laplacian;
}

double relativeResidual(const SparseMatrix& a, const Eigen::VectorXd& x, const Eigen::VectorXd& b) {
  const double norm = b.norm();
  return norm > 0.0 ? (b - a * x).norm() / norm : (a * x).norm();
}

// Jacobi-preconditioned conjugate gradients from the guess x, at most
// `limit` iterations.  When asked to predict, the run also gives up as soon
// as its recent rate of convergence predicts more than the settings' budget
// of iterations in all: a graph on which the iteration crawls (a grid, a long path) is better
// factorised, and it shows within a few steps.  Returns whether the tolerance
// was reached.
bool iterate(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x, int limit,
             const LaplaceSettings& settings, bool predict, LaplaceOutcome& outcome) {
  outcome.method = LaplaceMethod::conjugateGradient;
  const double target = settings.tolerance * b.norm();
  const Eigen::VectorXd inverseDiagonal = a.diagonal().cwiseInverse();
  Eigen::VectorXd r = b - a * x;
  const double initial = r.norm();
  if (initial <= target) return true;
  Eigen::VectorXd p = inverseDiagonal.cwiseProduct(r);
  Eigen::VectorXd q(x.size());
  double rz = r.dot(p);
  std::vector<double> best{initial};  // smallest residual norm after k steps
  for (int k = 1; k <= limit; ++k) {
    q.noalias() = a * p;
    const double alpha = rz / p.dot(q);
    x += alpha * p;
    r -= alpha * q;
    ++outcome.iterations;
    const double norm = r.norm();
    if (norm <= target) return true;
    best.push_back(std::min(best.back(), norm));
    if (predict && k >= settings.probeIterations) {
      // Log reduction per step over the last three quarters of the run, of
      // the best residual: conjugate gradients do not reduce it
      // monotonically, and may pause for a few steps before speeding up.
      const double rate = std::log(best[k] / best[k / 4]) / (k - k / 4);
      if (rate >= 0.0 || k + std::log(target / best[k]) / rate > settings.iterationBudget) return false;
    }
    const Eigen::VectorXd z = inverseDiagonal.cwiseProduct(r);
    const double rzNext = r.dot(z);
    p = z + (rzNext / rz) * p;
    rz = rzNext;
  }
  return false;
}

// Enough iterations for any system the factorisation refused: conjugate
// gradients end in at most n steps in exact arithmetic.
int fullBudget(Eigen::Index n) { return static_cast<int>(std::min<Eigen::Index>(4 * n + 1000, 1 << 30)); }

// Factorises with a fill-reducing ordering when the factor fits the limit.
// Returns false, leaving x alone, when it does not.
bool factorise(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x,
               std::size_t limit, LaplaceOutcome& outcome) {
  Factorisation ldlt;
  ldlt.analyzePattern(a);
  outcome.factorNonzeros = ldlt.factorNonzeros();
  if (outcome.factorNonzeros > limit) return false;
  ldlt.factorize(a);
  if (ldlt.info() != Eigen::Success) return false;
  x = ldlt.solve(b);
  outcome.method = LaplaceMethod::cholesky;
  return true;
}

Eigen::VectorXd solveGrounded(const SparseMatrix& a, const Eigen::VectorXd& b, int m,
                              const LaplaceSettings& settings, LaplaceOutcome& outcome) {
  const Eigen::Index n = a.rows();
  Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
  if (settings.forceConjugateGradient) {
    iterate(a, b, x, fullBudget(n), settings, false, outcome);
    return x;
  }
  if (settings.forceCholesky) {
    factorise(a, b, x, static_cast<std::size_t>(-1), outcome);
    return x;
  }
  // Nearly a tree: elimination creates little fill, while the iteration
  // would need about as many steps as the tree is deep.
  const bool treeLike = m <= static_cast<double>(n + 1) * (1.0 + settings.treeLikeSlack);
  if (!treeLike && iterate(a, b, x, fullBudget(n), settings, true, outcome)) return x;
  if (factorise(a, b, x, settings.factorLimit, outcome)) {
    // A factorisation of an ill-conditioned system may lose digits; a few
    // iterations from its solution recover them.
    if (relativeResidual(a, x, b) > settings.tolerance)
      iterate(a, b, x, settings.iterationBudget, settings, false, outcome);
    outcome.method = LaplaceMethod::cholesky;
    return x;
  }
  iterate(a, b, x, fullBudget(n), settings, false, outcome);
  return x;
}

}  // namespace

void shiftToZeroMean(Eigen::Ref<Eigen::VectorXd> x) {
  if (x.size() == 0) return;
  const double mean = x.sum() / static_cast<double>(x.size());
  x.array() -= mean;
}

Eigen::VectorXd solveDenseLaplace(const Eigen::MatrixXd& laplacian, const Eigen::VectorXd& rhs) {
  const Eigen::LDLT<Eigen::MatrixXd> ldlt(laplacian);
  Eigen::VectorXd x = ldlt.solve(rhs);
  shiftToZeroMean(x);
  return x;
}

std::vector<double> solveLaplacianDense(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                        const std::vector<double>& rhs) {
  Eigen::MatrixXd laplacian = Eigen::MatrixXd::Zero(n, n);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    laplacian(i, j) -= 1.0;
    laplacian(j, i) -= 1.0;
    laplacian(i, i) += 1.0;
    laplacian(j, j) += 1.0;
  }
  const Eigen::VectorXd x =
      solveDenseLaplace(laplacian, Eigen::Map<const Eigen::VectorXd>(rhs.data(), n));
  return std::vector<double>(x.data(), x.data() + x.size());
}

std::vector<double> solveLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                   const std::vector<double>& rhs, const LaplaceSettings& settings,
                                   LaplaceOutcome* outcome) {
  LaplaceOutcome local;
  LaplaceOutcome& out = outcome ? *outcome : local;
  out = LaplaceOutcome{};
  if (n <= settings.denseLimit && !settings.forceCholesky && !settings.forceConjugateGradient)
    return solveLaplacianDense(n, tails, heads, rhs);
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  if (n < 2) return x;

  const SparseMatrix a = groundedLaplacian(n, tails, heads);
  const Eigen::Map<const Eigen::VectorXd> b(rhs.data(), n - 1);
  const Eigen::VectorXd grounded = solveGrounded(a, b, static_cast<int>(tails.size()), settings, out);
  out.residual = relativeResidual(a, grounded, b);

  Eigen::Map<Eigen::VectorXd> result(x.data(), n);
  result.head(n - 1) = grounded;
  shiftToZeroMean(result);
  return x;
}

}  // namespace quorin
