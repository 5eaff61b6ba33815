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
#ifdef QUORIN_ONE_OPENMP_THREAD
#include <omp.h>
#endif

#include "solve/amg_solver.h"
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
#ifdef QUORIN_ONE_OPENMP_THREAD
    omp_set_max_active_levels(0);  // no parallel region gets a second thread
#endif
    cholmod().print = 0;  // failures are read from info(), never printed
    cholmod().nmethods = 1;
    cholmod().method[0].ordering = CHOLMOD_AMD;
    cholmod().postorder = 1;
  }
  // Valid after analyzePattern, before any numeric work.
  std::size_t factorNonzeros() { return static_cast<std::size_t>(cholmod().lnz); }
  // Whether the symbolic analysis succeeded: a factor too large for CHOLMOD's
  // indices or for memory leaves it without one, and factorising then fails.
  bool analysed() { return cholmod().status == CHOLMOD_OK; }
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
  bool analysed() const { return info() == Eigen::Success; }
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
  Eigen::VectorXd z(x.size());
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
    z = inverseDiagonal.cwiseProduct(r);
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
  if (!ldlt.analysed()) return false;
  outcome.factorNonzeros = ldlt.factorNonzeros();
  if (outcome.factorNonzeros > limit) return false;
  ldlt.factorize(a);
  if (ldlt.info() != Eigen::Success) return false;
  x = ldlt.solve(b);
  outcome.method = LaplaceMethod::cholesky;
  return true;
}

// Multigrid-preconditioned conjugate gradients from the guess x.  Returns
// false, leaving x alone, when multigrid is not built in or did not converge.
bool multigrid(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x,
               const LaplaceSettings& settings, LaplaceOutcome& outcome) {
  if (!multigridAvailable()) return false;
  // Grids need 9 to 15 iterations whatever their size: the limit only ends
  // an iteration that does not converge.
  constexpr int kMultigridIterations = 500;
  Eigen::VectorXd y = x;
  const MultigridOutcome result =
      solveMultigrid(static_cast<int>(a.rows()), a.outerIndexPtr(), a.innerIndexPtr(), a.valuePtr(), b.data(),
                     y.data(), settings.tolerance, kMultigridIterations);
  outcome.iterations += result.iterations;
  if (!result.converged) return false;
  x = std::move(y);
  outcome.method = LaplaceMethod::multigrid;
  return true;
}

// A residual above the tolerance after a direct or multigrid solve means it
// lost accuracy (tiny pivots, the recurrence of a long iteration); a few
// plain iterations from its solution recover it.
void polish(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x, LaplaceMethod method,
            const LaplaceSettings& settings, LaplaceOutcome& outcome) {
  if (relativeResidual(a, x, b) > settings.tolerance)
    iterate(a, b, x, settings.iterationBudget, settings, false, outcome);
  outcome.method = method;
}

// The choice of method for one component, from cheap facts about it:
//  - nearly a tree: factorised (little fill; the iteration would need about
//    as many steps as the tree is deep);
//  - otherwise Jacobi-preconditioned conjugate gradients, which solve
//    expander-like graphs (random comparisons) in a few dozen steps, unless
//    their first steps predict a crawl (grids, graphs of low expansion);
//  - a crawl on at least multigridMinVertices vertices: multigrid, which on
//    grids overtakes the factorisation between 360,000 and 490,000 vertices
//    and needs half its memory (README, Benchmarks); never without a crawl:
//    on random graphs its coarse levels fill in, and it is a hundred times
//    slower than the plain iteration;
//  - a smaller crawl: factorised, or multigrid (else the plain iteration to
//    convergence) where the factor would exceed its limit.
Eigen::VectorXd solveGrounded(const SparseMatrix& a, const Eigen::VectorXd& b, int m,
                              const LaplaceSettings& settings, LaplaceOutcome& outcome) {
  const Eigen::Index n = a.rows();
  Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
  if (settings.forceMultigrid && multigrid(a, b, x, settings, outcome)) {
    polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
    return x;
  }
  if (settings.forceConjugateGradient || settings.forceMultigrid) {
    iterate(a, b, x, fullBudget(n), settings, false, outcome);
    return x;
  }
  if (!settings.forceCholesky) {
    const bool treeLike = m <= static_cast<double>(n + 1) * (1.0 + settings.treeLikeSlack);
    if (!treeLike) {
      if (iterate(a, b, x, fullBudget(n), settings, true, outcome)) return x;
      if (n + 1 >= settings.multigridMinVertices && multigrid(a, b, x, settings, outcome)) {
        polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
        return x;
      }
    }
  }
  const std::size_t limit = settings.forceCholesky ? static_cast<std::size_t>(-1) : settings.factorLimit;
  if (factorise(a, b, x, limit, outcome)) {
    polish(a, b, x, LaplaceMethod::cholesky, settings, outcome);
    return x;
  }
  // The factor would not fit in memory: multigrid, or iterate to convergence.
  if (multigrid(a, b, x, settings, outcome)) {
    polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
    return x;
  }
  iterate(a, b, x, fullBudget(n), settings, false, outcome);
  return x;
}

// Potentials that reproduce the flow exactly on the arcs of a breadth-first
// spanning tree rooted at the last vertex (potential 0); marks those arcs.
// Integrating the flow along a tree loses nothing to the conditioning of the
// Laplacian, which on a long path reaches the square of its length: a solve
// for the whole potential there keeps only about six digits of its values.
std::vector<double> treePotentials(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                   const std::vector<double>& values, std::vector<char>& treeArc) {
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    if (tails[k] == heads[k]) continue;
    ++start[tails[k] + 1];
    ++start[heads[k] + 1];
  }
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<int> next(start.begin(), start.end() - 1);
  std::vector<int> incident(static_cast<std::size_t>(start.back()));
  for (std::size_t k = 0; k < tails.size(); ++k) {
    if (tails[k] == heads[k]) continue;
    incident[next[tails[k]]++] = static_cast<int>(k);
    incident[next[heads[k]]++] = static_cast<int>(k);
  }

  std::vector<double> y(static_cast<std::size_t>(n), 0.0);
  std::vector<char> reached(static_cast<std::size_t>(n), 0);
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(n));
  queue.push_back(n - 1);
  reached[n - 1] = 1;
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const int u = queue[at];
    for (int i = start[u]; i < start[u + 1]; ++i) {
      const int k = incident[i];
      const bool toHead = tails[k] == u;
      const int w = toHead ? heads[k] : tails[k];
      if (reached[w]) continue;
      reached[w] = 1;
      treeArc[k] = 1;
      y[w] = toHead ? y[u] + values[k] : y[u] - values[k];
      queue.push_back(w);
    }
  }
  return y;
}

// The right-hand side left for the correction to the tree potentials y:
// A^T (F - A y), where F - A y vanishes on tree arcs by construction and is
// therefore summed over the other arcs only.  Returns false when there are
// none (the component is a tree and y is its solution).
bool chordDifferences(const std::vector<int>& tails, const std::vector<int>& heads,
                      const std::vector<double>& values, const std::vector<char>& treeArc,
                      const std::vector<double>& y, std::vector<double>& rhs) {
  rhs.assign(y.size(), 0.0);
  bool any = false;
  for (std::size_t k = 0; k < tails.size(); ++k) {
    if (treeArc[k] || tails[k] == heads[k]) continue;
    const double r = values[k] - (y[heads[k]] - y[tails[k]]);
    rhs[heads[k]] += r;
    rhs[tails[k]] -= r;
    any = true;
  }
  return any;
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
                                        const std::vector<double>& values) {
  Eigen::MatrixXd laplacian = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    laplacian(i, j) -= 1.0;
    laplacian(j, i) -= 1.0;
    laplacian(i, i) += 1.0;
    laplacian(j, j) += 1.0;
    rhs(j) += values[k];
    rhs(i) -= values[k];
  }
  const Eigen::VectorXd x = solveDenseLaplace(laplacian, rhs);
  return std::vector<double>(x.data(), x.data() + x.size());
}

const char* methodName(LaplaceMethod method) {
  switch (method) {
    case LaplaceMethod::dense: return "dense";
    case LaplaceMethod::spanningTree: return "spanning-tree";
    case LaplaceMethod::cholesky: return "cholesky";
    case LaplaceMethod::conjugateGradient: return "conjugate-gradient";
    case LaplaceMethod::multigrid: return "amg";
  }
  return "unknown";
}

std::vector<double> solveLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                   const std::vector<double>& values, const LaplaceSettings& settings,
                                   LaplaceOutcome* outcome) {
  LaplaceOutcome local;
  LaplaceOutcome& out = outcome ? *outcome : local;
  out = LaplaceOutcome{};
  if (n <= settings.denseLimit && !settings.forceCholesky && !settings.forceConjugateGradient &&
      !settings.forceMultigrid)
    return solveLaplacianDense(n, tails, heads, values);
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  if (n < 2) return x;

  std::vector<char> treeArc(tails.size(), 0);
  x = treePotentials(n, tails, heads, values, treeArc);
  out.method = LaplaceMethod::spanningTree;
  std::vector<double> chordRhs;
  if (chordDifferences(tails, heads, values, treeArc, x, chordRhs)) {
    const SparseMatrix a = groundedLaplacian(n, tails, heads);
    const Eigen::Map<const Eigen::VectorXd> b(chordRhs.data(), n - 1);
    const Eigen::VectorXd correction = solveGrounded(a, b, static_cast<int>(tails.size()), settings, out);
    out.residual = relativeResidual(a, correction, b);
    Eigen::Map<Eigen::VectorXd>(x.data(), n - 1) += correction;
  }
  shiftToZeroMean(Eigen::Map<Eigen::VectorXd>(x.data(), n));
  return x;
}

}  // namespace quorin
