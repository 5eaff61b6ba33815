// Dense and sparse solvers of a component's Laplacian equation.
#include "solve/laplace_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <Eigen/SparseCore>

#include "parallel.h"
#include "solve/amg_solver.h"
#include "solve/laplace_system.h"
#include "solve/sparse_cholesky.h"

namespace quorin {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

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

// Columns of the Laplacian are cut into blocks of this many for the
// threads; every column is formed by one thread alone.
constexpr std::size_t kColumnBlock = 8192;

// Fills the columns [begin, end) of the grounded Laplacian (see below) from
// inner/value index `at` on; outer[c] receives the offset of column c.
// Returns the index after the last entry written.
std::size_t fillLaplacianColumns(const IncidenceView& graph, const std::vector<int>& order,
                                 const std::vector<int>& position, std::size_t begin, std::size_t end,
                                 std::size_t at, int* outer, int* inner, double* value) {
  std::vector<int> rows;
  for (std::size_t c = begin; c < end; ++c) {
    const auto first = at;
    outer[c] = static_cast<int>(at);
    const auto u = static_cast<std::size_t>(order[c + 1]);
    rows.clear();
    double degree = 0.0;
    for (std::size_t i = graph.start[u]; i < graph.start[u + 1]; ++i) {
      const int w = graph.arcs[i].neighbour;
      if (w == static_cast<int>(u)) continue;
      degree += 1.0;
      const int row = position[static_cast<std::size_t>(w)] - 1;
      if (row >= 0) rows.push_back(row);
    }
    sortRows(rows.data(), rows.data() + rows.size());
    const int column = static_cast<int>(c);
    bool diagonal = false;
    for (const int r : rows) {
      if (!diagonal && r > column) {
        inner[at] = column;
        value[at++] = degree;
        diagonal = true;
      }
      if (at > first && inner[at - 1] == r) {
        value[at - 1] -= 1.0;
      } else {
        inner[at] = r;
        value[at++] = -1.0;
      }
    }
    if (!diagonal) {
      inner[at] = column;
      value[at++] = degree;
    }
  }
  return at;
}

// The grounded Laplacian of a component in breadth-first numbering: vertex
// number 0 (the root) is grounded at potential 0 and removed, so row and
// column i belong to vertex number i + 1.  Symmetric positive definite for a
// connected graph; both triangles are stored, for the iteration's products.
// Built column by column straight into compressed storage from the
// incidence lists, with repeated rows (parallel arcs) merged.  Each block of
// columns is written from the most room it can need (its incidences plus
// its diagonal) on, and the blocks are then moved together in order.
SparseMatrix groundedLaplacian(const IncidenceView& graph, const std::vector<int>& order,
                               const std::vector<int>& position) {
  const std::size_t size = order.size() - 1;
  const std::size_t blocks = (size + kColumnBlock - 1) / kColumnBlock;
  std::vector<std::size_t> room(blocks + 1, 0);
  for (std::size_t c = 0; c < size; ++c) {
    const auto u = static_cast<std::size_t>(order[c + 1]);
    room[c / kColumnBlock + 1] += graph.start[u + 1] - graph.start[u] + 1;
  }
  for (std::size_t b = 0; b < blocks; ++b) room[b + 1] += room[b];
  SparseMatrix laplacian(static_cast<Eigen::Index>(size), static_cast<Eigen::Index>(size));
  laplacian.resizeNonZeros(static_cast<Eigen::Index>(room[blocks]));
  int* outer = laplacian.outerIndexPtr();
  int* inner = laplacian.innerIndexPtr();
  double* value = laplacian.valuePtr();
  std::vector<std::size_t> used(blocks, 0);
  forEachBlock(size, kColumnBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
    used[block] = fillLaplacianColumns(graph, order, position, begin, end, room[block], outer, inner, value) -
                  room[block];
  });
  std::size_t at = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = room[b];
    if (from != at) {
      std::copy(inner + from, inner + from + used[b], inner + at);
      std::copy(value + from, value + from + used[b], value + at);
      const std::size_t end = std::min(size, (b + 1) * kColumnBlock);
      for (std::size_t c = b * kColumnBlock; c < end; ++c) outer[c] -= static_cast<int>(from - at);
    }
    at += used[b];
  }
  outer[size] = static_cast<int>(at);
  laplacian.resizeNonZeros(static_cast<Eigen::Index>(at));
  return laplacian;
}

double relativeResidual(const SparseMatrix& a, const Eigen::VectorXd& x, const Eigen::VectorXd& b) {
  const double norm = b.norm();
  return norm > 0.0 ? (b - a * x).norm() / norm : (a * x).norm();
}

// Vector work of the iteration is cut into blocks of this many entries for
// the threads; sums are formed per block and then in block order, so the
// iteration takes the same steps whatever the number of threads.
constexpr std::size_t kVectorBlock = 4096;

// out = a * in for the symmetric a (so each column is also a row); returns
// the dot product of in and out.
double multiplyAndDot(const SparseMatrix& a, const double* in, double* out) {
  const int* outer = a.outerIndexPtr();
  const int* inner = a.innerIndexPtr();
  const double* value = a.valuePtr();
  return blockSum(static_cast<std::size_t>(a.cols()), kVectorBlock, [&](std::size_t c) {
    double sum = 0.0;
    for (int k = outer[c]; k < outer[c + 1]; ++k) sum += value[k] * in[inner[k]];
    out[c] = sum;
    return in[c] * sum;
  });
}

double squaredNorm(const double* v, std::size_t n) {
  return blockSum(n, kVectorBlock, [&](std::size_t i) { return v[i] * v[i]; });
}

}  // namespace

bool predictsCrawl(const std::vector<double>& best, double target, int budget) {
  const auto k = static_cast<int>(best.size()) - 1;
  const auto at = [&best](int step) { return best[static_cast<std::size_t>(step)]; };
  // Log reduction per step over the last three quarters of the run, of
  // the best residual: conjugate gradients do not reduce it
  // monotonically, and may pause for a few steps before speeding up.
  const double rate = std::log(at(k) / at(k / 4)) / (k - k / 4);
  return rate >= 0.0 || k + std::log(target / at(k)) / rate > budget;
}

namespace {

// Jacobi-preconditioned conjugate gradients from the guess x, at most
// `limit` iterations.  When asked to predict, the run also gives up as soon
// as its recent rate of convergence predicts more than the settings' budget
// of iterations in all: a graph on which the iteration crawls (a grid, a long path) is better
// factorised, and it shows within a few steps.  Returns whether the tolerance
// was reached.
bool iterate(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x, int limit,
             const LaplaceSettings& settings, bool predict, LaplaceOutcome& outcome) {
  outcome.method = LaplaceMethod::conjugateGradient;
  if (settings.maxIterations > 0) limit = std::min(limit, settings.maxIterations);
  const auto n = static_cast<std::size_t>(x.size());
  const double target = settings.tolerance * std::sqrt(squaredNorm(b.data(), n));
  std::vector<double> inverseDiagonal(n);
  std::vector<double> r(n);
  std::vector<double> p(n);
  std::vector<double> q(n);
  for (std::size_t i = 0; i < n; ++i) inverseDiagonal[i] = 1.0 / a.coeff(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
  multiplyAndDot(a, x.data(), q.data());
  const double initial = std::sqrt(blockSum(n, kVectorBlock, [&](std::size_t i) {
    r[i] = b[static_cast<Eigen::Index>(i)] - q[i];
    return r[i] * r[i];
  }));
  if (initial <= target) return true;
  double rz = blockSum(n, kVectorBlock, [&](std::size_t i) {
    p[i] = inverseDiagonal[i] * r[i];
    return r[i] * p[i];
  });
  std::vector<double> best{initial};  // smallest residual norm after k steps
  double* xs = x.data();
  const std::size_t blocks = (n + kVectorBlock - 1) / kVectorBlock;
  std::vector<double> rrPartial(blocks);
  std::vector<double> rzPartial(blocks);
  for (int k = 1; k <= limit; ++k) {
    const double alpha = rz / multiplyAndDot(a, p.data(), q.data());
    // x += alpha p, r -= alpha q, and the sums |r|^2 and r.D^-1 r.
    forEachBlock(n, kVectorBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
      double rr = 0.0;
      double rzSum = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        xs[i] += alpha * p[i];
        r[i] -= alpha * q[i];
        rr += r[i] * r[i];
        rzSum += r[i] * inverseDiagonal[i] * r[i];
      }
      rrPartial[block] = rr;
      rzPartial[block] = rzSum;
    });
    double rr = 0.0;
    double rzNext = 0.0;
    for (std::size_t block = 0; block < blocks; ++block) {
      rr += rrPartial[block];
      rzNext += rzPartial[block];
    }
    ++outcome.iterations;
    const double norm = std::sqrt(rr);
    if (norm <= target) return true;
    best.push_back(std::min(best.back(), norm));
    if (predict && k >= settings.probeIterations && predictsCrawl(best, target, settings.iterationBudget))
      return false;
    const double beta = rzNext / rz;
    forEachBlock(n, kVectorBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) p[i] = inverseDiagonal[i] * r[i] + beta * p[i];
    });
    rz = rzNext;
  }
  return false;
}

// Enough iterations for any system the factorisation refused: conjugate
// gradients end in at most n steps in exact arithmetic.
int fullBudget(Eigen::Index n) { return static_cast<int>(std::min<Eigen::Index>(4 * n + 1000, 1 << 30)); }

// Factorises with a fill-reducing ordering when the factor fits the limit.
// Returns false, leaving x alone, when it does not or the backend is not
// built.
bool factorise(const SparseMatrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x, std::size_t limit,
               CholeskyBackend backend, LaplaceOutcome& outcome) {
  const std::unique_ptr<SparseCholesky> ldlt = SparseCholesky::create(backend);
  if (!ldlt || !ldlt->analyse(a)) return false;
  outcome.factorNonzeros = ldlt->factorNonzeros();
  if (outcome.factorNonzeros > limit) return false;
  if (!ldlt->factorise(a)) return false;
  x = ldlt->solve(b);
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
  const int limit =
      settings.maxIterations > 0 ? std::min(kMultigridIterations, settings.maxIterations) : kMultigridIterations;
  Eigen::VectorXd y = x;
  const MultigridOutcome result =
      solveMultigrid(static_cast<int>(a.rows()), a.outerIndexPtr(), a.innerIndexPtr(), a.valuePtr(), b.data(),
                     y.data(), settings.tolerance, limit);
  outcome.iterations += result.iterations;
  if (result.status != SolveStatus::converged) return false;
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
//    and needs half its memory (docs/benchmarks.md); never without a crawl:
//    on random graphs its coarse levels fill in, and it is a hundred times
//    slower than the plain iteration;
//  - a smaller crawl: factorised, or multigrid (else the plain iteration to
//    convergence) where the factor would exceed its limit.
Eigen::VectorXd solveGrounded(const SparseMatrix& a, const Eigen::VectorXd& b, int m,
                              const LaplaceSettings& settings, LaplaceOutcome& outcome) {
  const Eigen::Index n = a.rows();
  Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
  // The last resort, and a forced iteration: the verdict is its own.
  const auto iterateToEnd = [&] {
    if (!iterate(a, b, x, fullBudget(n), settings, false, outcome)) outcome.status = SolveStatus::notConverged;
  };
  const std::optional<LaplaceMethod> forced = settings.forced;
  if (forced == LaplaceMethod::multigrid && multigrid(a, b, x, settings, outcome)) {
    polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
    return x;
  }
  if (forced == LaplaceMethod::conjugateGradient || forced == LaplaceMethod::multigrid) {
    iterateToEnd();
    return x;
  }
  const bool forceCholesky = forced == LaplaceMethod::cholesky;
  if (!forceCholesky) {
    const bool treeLike = m <= static_cast<double>(n + 1) * (1.0 + settings.treeLikeSlack);
    if (!treeLike) {
      if (iterate(a, b, x, fullBudget(n), settings, true, outcome)) return x;
      if (n + 1 >= settings.multigridMinVertices && multigrid(a, b, x, settings, outcome)) {
        polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
        return x;
      }
    }
  }
  const std::size_t limit = forceCholesky ? static_cast<std::size_t>(-1) : settings.factorLimit;
  if (factorise(a, b, x, limit, settings.cholesky, outcome)) {
    polish(a, b, x, LaplaceMethod::cholesky, settings, outcome);
    return x;
  }
  // The factor would not fit in memory: multigrid, or iterate to convergence.
  if (multigrid(a, b, x, settings, outcome)) {
    polish(a, b, x, LaplaceMethod::multigrid, settings, outcome);
    return x;
  }
  iterateToEnd();
  return x;
}

// A component numbered breadth-first from its root, with potentials that
// reproduce the flow exactly on the arcs of the breadth-first spanning tree
// (the root at potential 0).  Integrating the flow along a tree loses
// nothing to the conditioning of the Laplacian, which on a long path reaches
// the square of its length: a solve for the whole potential there keeps only
// about six digits of its values.  The numbering puts neighbours close
// together in memory for the passes that follow.
struct BreadthFirstTree {
  std::vector<int> order;      // vertices by number
  std::vector<int> parentArc;  // by number: the tree arc to the parent, -1 at the root
  std::vector<double> y;       // potentials by number
};

BreadthFirstTree integrateAlongTree(const IncidenceView& graph, int root, std::size_t n,
                                    std::vector<int>& position) {
  BreadthFirstTree tree;
  tree.order.reserve(n);
  tree.parentArc.reserve(n);
  tree.y.reserve(n);
  tree.order.push_back(root);
  tree.parentArc.push_back(-1);
  tree.y.push_back(0.0);
  position[static_cast<std::size_t>(root)] = 0;
  for (std::size_t at = 0; at < tree.order.size(); ++at) {
    const int u = tree.order[at];
    const double yu = tree.y[at];
    const auto su = static_cast<std::size_t>(u);
    for (std::size_t i = graph.start[su]; i < graph.start[su + 1]; ++i) {
      const int w = graph.arcs[i].neighbour;
      if (w == u || position[static_cast<std::size_t>(w)] >= 0) continue;
      const int k = graph.arcs[i].arc;
      const bool toHead = graph.tails[k] == u;
      position[static_cast<std::size_t>(w)] = static_cast<int>(tree.order.size());
      tree.order.push_back(w);
      tree.parentArc.push_back(k);
      tree.y.push_back(toHead ? yu + graph.values[k] : yu - graph.values[k]);
    }
  }
  return tree;
}

// What the arcs off the tree ask of the correction to the tree potentials y:
// the right-hand side A^T (F - A y) by vertex number, where F - A y vanishes
// on tree arcs and is summed over the other arcs only, in the order given.
struct ChordDemand {
  std::vector<double> rhs;
  std::size_t arcs = 0;  // arcs of the component, loops excluded
  bool any = false;      // whether any arc is off the tree
};

ChordDemand chordDemand(const IncidenceView& graph, const std::vector<int>& arcs,
                        const BreadthFirstTree& tree, const std::vector<int>& position) {
  ChordDemand demand;
  demand.rhs.assign(tree.order.size(), 0.0);
  for (const int k : arcs) {
    const int t = graph.tails[k];
    const int h = graph.heads[k];
    if (t == h) continue;
    ++demand.arcs;
    const auto tat = static_cast<std::size_t>(position[static_cast<std::size_t>(t)]);
    const auto hat = static_cast<std::size_t>(position[static_cast<std::size_t>(h)]);
    if (tree.parentArc[hat] == k || tree.parentArc[tat] == k) continue;
    const double r = graph.values[k] - (tree.y[hat] - tree.y[tat]);
    demand.rhs[hat] += r;
    demand.rhs[tat] -= r;
    demand.any = true;
  }
  return demand;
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
    case LaplaceMethod::external: return "distributed";
  }
  return "unknown";
}

std::vector<CholeskyBackend> builtCholeskyBackends() {
  std::vector<CholeskyBackend> built;
  for (const CholeskyBackend backend : {CholeskyBackend::cholmod, CholeskyBackend::eigen})
    if (SparseCholesky::create(backend)) built.push_back(backend);
  return built;
}

std::unique_ptr<SparseCholesky> SparseCholesky::create(CholeskyBackend backend) {
  switch (backend) {
    case CholeskyBackend::preferred: {
      std::unique_ptr<SparseCholesky> best = makeCholmodCholesky();
      return best ? std::move(best) : makeEigenCholesky();
    }
    case CholeskyBackend::cholmod: return makeCholmodCholesky();
    case CholeskyBackend::eigen: return makeEigenCholesky();
  }
  return nullptr;
}

std::string notConvergedMessage(double residual, int iterations, double tolerance) {
  char text[96];
  std::snprintf(text, sizeof text, "relative residual %.3g after %d iteration%s (tolerance %.3g)", residual,
                iterations, iterations == 1 ? "" : "s", tolerance);
  return text;
}

std::vector<double> solveComponentLaplacian(const IncidenceView& graph, const std::vector<int>& vertices,
                                            const std::vector<int>& arcs, std::vector<int>& position,
                                            const LaplaceSettings& settings, LaplaceOutcome* outcome) {
  LaplaceOutcome local;
  LaplaceOutcome& out = outcome ? *outcome : local;
  out = LaplaceOutcome{};
  const std::size_t n = vertices.size();
  if (n < 2) return std::vector<double>(n, 0.0);

  BreadthFirstTree tree = integrateAlongTree(graph, vertices.back(), n, position);
  out.method = LaplaceMethod::spanningTree;
  ChordDemand demand = chordDemand(graph, arcs, tree, position);
  std::vector<double> x = std::move(tree.y);
  if (demand.any) {
    const SparseMatrix a = groundedLaplacian(graph, tree.order, position);
    tree.parentArc = {};
    const Eigen::Map<const Eigen::VectorXd> b(demand.rhs.data() + 1, static_cast<Eigen::Index>(n) - 1);
    Eigen::VectorXd correction;
    if (settings.external && n >= static_cast<std::size_t>(std::max(settings.externalMinVertices, 0))) {
      const ExternalSolution solution = settings.external(
          {static_cast<int>(a.rows()), a.outerIndexPtr(), a.innerIndexPtr(), a.valuePtr(), b.data()});
      correction = Eigen::Map<const Eigen::VectorXd>(solution.values.data(), a.rows());
      out.method = LaplaceMethod::external;
      out.iterations = solution.iterations;
      out.residual = solution.residual;
      out.status = solution.status;
      out.message = solution.message;
    } else {
      correction = solveGrounded(a, b, static_cast<int>(demand.arcs), settings, out);
      out.residual = relativeResidual(a, correction, b);
      if (out.status == SolveStatus::notConverged)
        out.message = notConvergedMessage(out.residual, out.iterations, settings.tolerance);
    }
    if (!std::isfinite(out.residual)) {
      out.status = SolveStatus::failed;
      out.message = "the residual of its solution is not a number";
    }
    Eigen::Map<Eigen::VectorXd>(x.data() + 1, static_cast<Eigen::Index>(n) - 1) += correction;
  }
  shiftToZeroMean(Eigen::Map<Eigen::VectorXd>(x.data(), static_cast<Eigen::Index>(n)));
  std::vector<double> potentials(n);
  for (std::size_t i = 0; i < n; ++i)
    potentials[i] = x[static_cast<std::size_t>(position[static_cast<std::size_t>(vertices[i])])];
  for (const int v : tree.order) position[static_cast<std::size_t>(v)] = -1;
  return potentials;
}

std::vector<double> solveLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                   const std::vector<double>& values, const LaplaceSettings& settings,
                                   LaplaceOutcome* outcome) {
  if (outcome) *outcome = LaplaceOutcome{};
  const bool forced = settings.forced == LaplaceMethod::cholesky ||
                      settings.forced == LaplaceMethod::conjugateGradient ||
                      settings.forced == LaplaceMethod::multigrid;
  if (n <= settings.denseLimit && !forced) return solveLaplacianDense(n, tails, heads, values);
  if (n < 2) return std::vector<double>(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  const auto size = static_cast<std::size_t>(n);
  std::vector<std::size_t> start(size + 1, 0);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    ++start[static_cast<std::size_t>(tails[k]) + 1];
    ++start[static_cast<std::size_t>(heads[k]) + 1];
  }
  for (std::size_t v = 0; v < size; ++v) start[v + 1] += start[v];
  std::vector<IncidentArc> arcs(start.back());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    arcs[fill[static_cast<std::size_t>(tails[k])]++] = {heads[k], static_cast<int>(k)};
    arcs[fill[static_cast<std::size_t>(heads[k])]++] = {tails[k], static_cast<int>(k)};
  }
  std::vector<int> vertices(size);
  for (std::size_t v = 0; v < size; ++v) vertices[v] = static_cast<int>(v);
  std::vector<int> all(tails.size());
  for (std::size_t k = 0; k < tails.size(); ++k) all[k] = static_cast<int>(k);
  std::vector<int> position(size, -1);
  const IncidenceView graph{start.data(), arcs.data(), tails.data(), heads.data(), values.data()};
  return solveComponentLaplacian(graph, vertices, all, position, settings, outcome);
}

}  // namespace quorin
