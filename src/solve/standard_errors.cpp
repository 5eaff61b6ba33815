// The diagonal of the pseudo-inverse of a component's Laplacian, and the
// standard errors of its potentials.
//
// Grounding the last vertex g leaves the symmetric positive definite matrix
// L_g; let G be its inverse, bordered by a zero row and column for g.  Then
// L^+ = P G P with P = I - 11^T/n, so that
//   (L^+)_ii = G_ii - 2 (G1)_i / n + 1^T G 1 / n^2,
// and only the diagonal of G and one product G1 are needed.  G comes from a
// dense Cholesky factorisation and inversion (LAPACK where present), or from
// a sparse factor inverted on the factor's own pattern: CHOLMOD's supernodal
// LL^T where built with it (supernodal_inverse.cpp), else Eigen's simplicial
// LDL^T.  Where even
// that pattern would be too large (graphs without small separators, such as
// random comparisons), the diagonal of L^+ is estimated.
#include "solve/standard_errors.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <utility>

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "solve/statistics.h"
#include "solve/supernodal_inverse.h"

namespace quorin {
namespace {

#ifdef QUORIN_HAVE_LAPACK
extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda, int* info);
}
#endif

using SeSparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
constexpr double seNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double seInfinity = std::numeric_limits<double>::infinity();

// The full Laplacian, both triangles; parallel arcs add up.
SeSparse seLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads) {
  std::vector<Eigen::Triplet<double, int>> entries;
  entries.reserve(4 * tails.size());
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    if (i == j) continue;
    entries.emplace_back(i, j, -1.0);
    entries.emplace_back(j, i, -1.0);
    entries.emplace_back(i, i, 1.0);
    entries.emplace_back(j, j, 1.0);
  }
  SeSparse laplacian(n, n);
  laplacian.setFromTriplets(entries.begin(), entries.end());
  return laplacian;
}

// (L^+)_ii from the grounded inverse's diagonal and row sums, both with a
// zero entry for the grounded (last) vertex.
std::vector<double> projectGrounded(const std::vector<double>& gDiagonal, const std::vector<double>& gRowSums) {
  const double n = static_cast<double>(gDiagonal.size());
  double total = 0.0;
  for (const double s : gRowSums) total += s;
  std::vector<double> diagonal(gDiagonal.size());
  for (std::size_t i = 0; i < diagonal.size(); ++i)
    diagonal[i] = gDiagonal[i] - 2.0 * gRowSums[i] / n + total / (n * n);
  return diagonal;
}

// Overwrites the lower triangle of the dense matrix a (column-major, n x n,
// symmetric positive definite) by the inverse of its Cholesky factor.
void invertCholeskyFactor(Eigen::MatrixXd& a) {
  const int n = static_cast<int>(a.rows());
  if (n == 0) return;
#ifdef QUORIN_HAVE_LAPACK
  int info = 0;
  dpotrf_("L", &n, a.data(), &n, &info);
  if (info == 0) dtrtri_("L", "N", &n, a.data(), &n, &info);
  if (info == 0) return;
#endif
  // Without LAPACK, or should it refuse: Eigen's own, slower factorisation.
  const Eigen::LLT<Eigen::MatrixXd> llt(a.selfadjointView<Eigen::Lower>());
  Eigen::MatrixXd inverse = Eigen::MatrixXd::Identity(n, n);
  llt.matrixL().solveInPlace(inverse);
  a.triangularView<Eigen::Lower>() = inverse;
}

// Dense: with L_g = C C^T and K = C^{-1} (lower), G = K^T K, so G_ii is the
// squared norm of column i of K and G1 = K^T (K 1).
std::vector<double> denseDiagonal(int n, const std::vector<int>& tails, const std::vector<int>& heads) {
  const int g = n - 1;
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(g, g);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const int i = tails[k];
    const int j = heads[k];
    if (i == j) continue;
    if (i < g) a(i, i) += 1.0;
    if (j < g) a(j, j) += 1.0;
    if (i < g && j < g) {
      a(std::max(i, j), std::min(i, j)) -= 1.0;
    }
  }
  invertCholeskyFactor(a);
  std::vector<double> gDiagonal(static_cast<std::size_t>(n), 0.0);
  std::vector<double> gRowSums(static_cast<std::size_t>(n), 0.0);
  std::vector<double> kOnes(static_cast<std::size_t>(g), 0.0);
  for (int c = 0; c < g; ++c) {
    const double* column = a.data() + static_cast<std::ptrdiff_t>(c) * g;
    double squares = 0.0;
    for (int r = c; r < g; ++r) {
      squares += column[r] * column[r];
      kOnes[r] += column[r];
    }
    gDiagonal[c] = squares;
  }
  for (int c = 0; c < g; ++c) {
    const double* column = a.data() + static_cast<std::ptrdiff_t>(c) * g;
    double sum = 0.0;
    for (int r = c; r < g; ++r) sum += column[r] * kOnes[r];
    gRowSums[c] = sum;
  }
  return projectGrounded(gDiagonal, gRowSums);
}

// SimplicialLDLT that tells the column counts of its factor after the
// symbolic analysis, and hands out the factor's storage.
class SeFactor : public Eigen::SimplicialLDLT<SeSparse, Eigen::Lower> {
 public:
  // Sum of squared column counts: the work of factorising and of the
  // selected inversion alike.
  double work() const {
    double total = 0.0;
    for (Eigen::Index j = 0; j < m_nonZerosPerCol.size(); ++j) {
      const double c = static_cast<double>(m_nonZerosPerCol(j)) + 1.0;
      total += c * c;
    }
    return total;
  }
  std::size_t nonZeros() const {
    std::size_t total = 0;
    for (Eigen::Index j = 0; j < m_nonZerosPerCol.size(); ++j)
      total += static_cast<std::size_t>(m_nonZerosPerCol(j));
    return total;
  }
  const SeSparse& unitLower() const { return m_matrix; }  // strictly lower part of L
};

// Takahashi's equations: with P A P^T = L D L^T (L unit lower), Z = (P A
// P^T)^{-1} satisfies Z = D^{-1} L^{-1} + (I - L^T) Z, whose entries on the
// pattern of L (and the diagonal) follow column by column from the last,
// each from entries already found: the pattern of a column's rows is
// contained in the pattern of every one of those rows' columns.
std::vector<double> inverseDiagonalOnPattern(const SeFactor& factor, Eigen::Index size) {
  const SeSparse& l = factor.unitLower();
  const Eigen::VectorXd& d = factor.vectorD();
  const int* start = l.outerIndexPtr();
  const int* rows = l.innerIndexPtr();
  const double* lv = l.valuePtr();
  const auto n = static_cast<int>(size);
  std::vector<double> z(static_cast<std::size_t>(l.nonZeros()), 0.0);  // Z on the pattern of L
  std::vector<double> zDiagonal(static_cast<std::size_t>(n), 0.0);
  std::vector<int> position(static_cast<std::size_t>(n), -1);
  std::vector<double> column;
  for (int j = n - 1; j >= 0; --j) {
    const int first = start[j];
    const int count = start[j + 1] - first;
    column.assign(static_cast<std::size_t>(count), 0.0);
    for (int t = 0; t < count; ++t) position[rows[first + t]] = t;
    for (int t = 0; t < count; ++t) {
      const int k = rows[first + t];
      const double lk = lv[first + t];
      column[t] -= zDiagonal[k] * lk;
      for (int p = start[k]; p < start[k + 1]; ++p) {
        const int u = position[rows[p]];
        if (u < 0) continue;
        column[u] -= z[p] * lk;         // Z_ik L_kj into Z_ij
        column[t] -= z[p] * lv[first + u];  // Z_ki L_ij into Z_kj
      }
    }
    double diagonal = 1.0 / d(j);
    for (int t = 0; t < count; ++t) {
      z[first + t] = column[t];
      diagonal -= lv[first + t] * column[t];
      position[rows[first + t]] = -1;
    }
    zDiagonal[j] = diagonal;
  }
  return zDiagonal;
}

std::vector<double> selectedInversionDiagonal(int n, SeFactor& factor, const SeSparse& grounded) {
  factor.factorize(grounded);
  const Eigen::Index g = grounded.rows();
  const std::vector<double> zDiagonal = inverseDiagonalOnPattern(factor, g);
  std::vector<double> gDiagonal(static_cast<std::size_t>(n), 0.0);
  const auto& p = factor.permutationP().indices();
  for (Eigen::Index i = 0; i < g; ++i) gDiagonal[i] = zDiagonal[static_cast<std::size_t>(p(i))];
  const Eigen::VectorXd rowSums = factor.solve(Eigen::VectorXd::Ones(g));
  std::vector<double> gRowSums(static_cast<std::size_t>(n), 0.0);
  for (Eigen::Index i = 0; i < g; ++i) gRowSums[i] = rowSums(i);
  return projectGrounded(gDiagonal, gRowSums);
}

// The supernodal one; empty where CHOLMOD fails (out of memory).
std::vector<double> supernodalDiagonal(SupernodalInverse& inverse) {
  SupernodalInverseResult grounded;
  if (!inverse.invert(grounded)) return {};
  grounded.diagonal.push_back(0.0);
  grounded.rowSums.push_back(0.0);
  return projectGrounded(grounded.diagonal, grounded.rowSums);
}

// Probe vectors are solved eight at a time, stored by row, so that one pass
// over the Laplacian serves all of them.
constexpr int probeBatch = kProbeBatch;
using ProbeBlock = Eigen::Matrix<double, Eigen::Dynamic, probeBatch, Eigen::RowMajor>;
using ProbeRow = Eigen::Matrix<double, 1, probeBatch>;

// y = L x; the Laplacian is symmetric, so its column c is its row c.
void multiplyBlock(const SeSparse& laplacian, const ProbeBlock& x, ProbeBlock& y) {
  const int* start = laplacian.outerIndexPtr();
  const int* rows = laplacian.innerIndexPtr();
  const double* values = laplacian.valuePtr();
  for (Eigen::Index c = 0; c < laplacian.cols(); ++c) {
    ProbeRow sum = ProbeRow::Zero();
    for (int p = start[c]; p < start[c + 1]; ++p) sum.noalias() += values[p] * x.row(rows[p]);
    y.row(c) = sum;
  }
}

// The estimate's cap in time: CPU seconds of the process from now on (the
// estimate runs on one thread), never for an infinite budget.
class CpuDeadline {
 public:
  explicit CpuDeadline(double seconds)
      : end_(static_cast<double>(std::clock()) + seconds * static_cast<double>(CLOCKS_PER_SEC)) {}
  bool passed() const { return std::isfinite(end_) && static_cast<double>(std::clock()) >= end_; }

 private:
  double end_;
};

// Conjugate gradients, Jacobi-preconditioned, on the singular Laplacian for
// the columns of b at once (each of zero sum, so each consistent), until each
// residual is below `tolerance` times its right-hand side, `limit`
// iterations or the deadline.  Returns the zero-mean solutions; `iterations` tells how many
// were run, `converged` whether every column reached the tolerance.
ProbeBlock solveBlock(const SeSparse& laplacian, const Eigen::VectorXd& inverseDegree, const ProbeBlock& b,
                      double tolerance, Eigen::Index limit, const CpuDeadline& deadline, Eigen::Index& iterations,
                      bool& converged) {
  const Eigen::Index n = b.rows();
  ProbeBlock x = ProbeBlock::Zero(n, probeBatch);
  ProbeBlock r = b;
  ProbeBlock z = inverseDegree.asDiagonal() * r;
  ProbeBlock p = z;
  ProbeBlock q(n, probeBatch);
  ProbeRow rz = r.cwiseProduct(z).colwise().sum();
  const ProbeRow target = tolerance * b.colwise().norm();
  iterations = 0;
  converged = false;
  for (;; ++iterations) {
    const ProbeRow norms = r.colwise().norm();
    converged = (norms.array() <= target.array()).all();
    if (converged || iterations == limit || deadline.passed()) break;
    multiplyBlock(laplacian, p, q);
    ProbeRow alpha = rz.cwiseQuotient(p.cwiseProduct(q).colwise().sum());
    // Converged columns stand still: their steps would divide tiny numbers.
    for (int c = 0; c < probeBatch; ++c)
      if (norms(c) <= target(c)) alpha(c) = 0.0;
    x.noalias() += p * alpha.asDiagonal();
    r.noalias() -= q * alpha.asDiagonal();
    z = inverseDegree.asDiagonal() * r;
    const ProbeRow next = r.cwiseProduct(z).colwise().sum();
    ProbeRow beta = next.cwiseQuotient(rz);
    for (int c = 0; c < probeBatch; ++c)
      if (alpha(c) == 0.0) beta(c) = 1.0;
    p = z + p * beta.asDiagonal();
    for (int c = 0; c < probeBatch; ++c)
      if (alpha(c) != 0.0) rz(c) = next(c);
  }
  x.rowwise() -= x.colwise().mean();
  return x;
}

// Iterations of conjugate gradients that a batch of probes may run with
// `budget` work left: within the cap less the two products of the series,
// and at most 4n + 1000, by which they converge in exact arithmetic.
Eigen::Index probeIterationLimit(int n, double budget, double product) {
  const double left = std::floor(budget / product) - 2.0;
  const double most = 4.0 * n + 1000.0;
  return static_cast<Eigen::Index>(std::clamp(left, -1.0, most));
}

// Random +-1 probe vectors from the seeded generator.
ProbeBlock rademacher(Eigen::Index n, std::mt19937_64& random) {
  ProbeBlock v(n, probeBatch);
  for (int c = 0; c < probeBatch; ++c) {
    for (Eigen::Index i = 0; i < n; i += 64) {
      const std::uint64_t bits = random();
      for (Eigen::Index b = 0; b < 64 && i + b < n; ++b) v(i + b, c) = (bits >> b) & 1U ? 1.0 : -1.0;
    }
  }
  return v;
}

// Whether conjugate gradients converge in a few dozen steps, as on random
// comparisons: then the graph mixes fast, has no small separators (its
// factor fills in), and the estimate below converges fast too.
bool mixesFast(const SeSparse& laplacian, const Eigen::VectorXd& inverseDegree, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  ProbeBlock b = rademacher(laplacian.rows(), random);
  b.rowwise() -= b.colwise().mean();
  Eigen::Index iterations = 0;
  bool converged = false;
  solveBlock(laplacian, inverseDegree, b, 1e-6, 40, CpuDeadline(seInfinity), iterations, converged);
  return converged;
}

// Hutchinson's estimator with a control variate: for random +-1 vectors v,
// E[v .* (L^+ - M) v] = diag(L^+ - M).  M = D^-1 + D^-1 A D^-1 + (D^-1 A)^2
// D^-1 (A the adjacency, D the degrees) is the start of the series of L^+ on
// graphs that mix fast, and its diagonal is known; what is left to estimate
// is only the part of L^+ that M misses, whose rows are small there.  The
// spread of the samples gives the accuracy, and probing goes on until it is
// reached.
PseudoInverseDiagonal estimatedDiagonal(const SeSparse& laplacian, const StandardErrorSettings& settings) {
  const auto n = static_cast<int>(laplacian.rows());
  const Eigen::VectorXd inverseDegree = laplacian.diagonal().cwiseInverse();
  // The Laplacian is symmetric: column i holds row i's entries.
  const int* rows = laplacian.innerIndexPtr();
  std::mt19937_64 random(settings.seed);
  ProbeTally tally(controlDiagonal(static_cast<std::size_t>(n), 0, laplacian.outerIndexPtr(), rows,
                                   laplacian.valuePtr(), inverseDegree.data(),
                                   [&](int k) { return inverseDegree(rows[k]); }));
  PseudoInverseDiagonal result;
  result.method = StandardErrorMethod::estimated;
  ProbeBlock lu(n, probeBatch);
  const double product = static_cast<double>(laplacian.nonZeros()) * probeBatch;
  double work = 0.0;
  const CpuDeadline deadline(settings.estimateSeconds);
  do {
    // The caps hold inside the solves too: a batch gets the iterations and
    // the time left (less the series' two products) and, should its solves
    // not converge within them, adds nothing.
    const Eigen::Index limit = probeIterationLimit(n, settings.estimateWork - work, product);
    if (limit <= 0 || deadline.passed()) break;
    const ProbeBlock v = rademacher(n, random);
    ProbeBlock rhs = v;
    rhs.rowwise() -= rhs.colwise().mean();
    Eigen::Index iterations = 0;
    bool converged = false;
    const ProbeBlock x =
        solveBlock(laplacian, inverseDegree, rhs, settings.probeTolerance, limit, deadline, iterations, converged);
    work += product * static_cast<double>(iterations + 2);
    if (!converged) break;
    // M v by the series: u0 = D^-1 v, u(k+1) = D^-1 A u(k) = u(k) - D^-1 L u(k).
    ProbeBlock u = inverseDegree.asDiagonal() * v;
    ProbeBlock mv = u;
    for (int term = 1; term <= 2; ++term) {
      multiplyBlock(laplacian, u, lu);
      u -= inverseDegree.asDiagonal() * lu;
      mv += u;
    }
    const ProbeBlock samples = v.cwiseProduct(x - mv);
    const Eigen::VectorXd sums = samples.rowwise().sum();
    const Eigen::VectorXd squares = samples.cwiseProduct(samples).rowwise().sum();
    tally.addBatch(probeBatch, sums.data(), squares.data());
  } while (moreProbes(tally.probes(), tally.worstAccuracy(), work, settings) && !deadline.passed());
  result.probes = tally.probes();
  result.accuracy = tally.settledAccuracy();
  result.diagonal = tally.diagonal();
  return result;
}

}  // namespace

double residualSigma(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                     const std::vector<double>& values, const std::vector<double>& potentials) {
  const ArcSpan arcs{tails.size(), nullptr, values.data(), heads.data(), tails.data(), potentials.data()};
  return residualSigma(arcs, n, inOrder());
}

double sigmaFromScaledSquares(double scaledSquares, double scale, long long freedom) {
  if (freedom <= 0) return seNaN;
  return scale * std::sqrt(scaledSquares / static_cast<double>(freedom));
}

const char* standardErrorMethodName(StandardErrorMethod method) {
  switch (method) {
    case StandardErrorMethod::dense: return "dense";
    case StandardErrorMethod::selectedInversion: return "selected-inversion";
    case StandardErrorMethod::estimated: return "estimate";
    case StandardErrorMethod::undefined: break;
  }
  return "";
}

ProbeTally::ProbeTally(std::vector<double> base)
    : base_(std::move(base)), sum_(base_.size(), 0.0), squares_(base_.size(), 0.0) {}

void ProbeTally::addBatch(int probes, const double* sums, const double* squares) {
  for (std::size_t i = 0; i < sum_.size(); ++i) {
    sum_[i] += sums[i];
    squares_[i] += squares[i];
  }
  probes_ += probes;
}

double ProbeTally::accuracy(std::size_t i) const {
  const double count = probes_;
  const double value = estimate(i);
  if (probes_ < 2 || !(value > 0.0)) return std::numeric_limits<double>::infinity();
  const double variance = std::max(0.0, (squares_[i] - sum_[i] * sum_[i] / count) / (count - 1.0));
  // The standard error is a square root: its relative error is half
  // that of the diagonal entry.
  const double relative = 0.5 * std::sqrt(variance / count) / value;
  return 1.96 * relative;
}

bool ProbeTally::settled(std::size_t i) const {
  return probes_ >= kSettledProbes && accuracy(i) <= kSettledAccuracy;
}

double ProbeTally::worstAccuracy(const Reduction& reduction) const {
  double worst = 0.0;
  reduction.max(
      sum_.size(), 1,
      [this](std::size_t begin, std::size_t end, double* partial) {
        for (std::size_t i = begin; i < end; ++i) partial[0] = std::max(partial[0], accuracy(i));
      },
      0.0, &worst);
  return worst;
}

// -1 stands for none settled: an accuracy given is never negative.
double ProbeTally::settledAccuracy(const Reduction& reduction) const {
  double worst = -1.0;
  reduction.max(
      sum_.size(), 1,
      [this](std::size_t begin, std::size_t end, double* partial) {
        for (std::size_t i = begin; i < end; ++i)
          if (settled(i)) partial[0] = std::max(partial[0], accuracy(i));
      },
      -1.0, &worst);
  return worst < 0.0 ? std::numeric_limits<double>::infinity() : worst;
}

std::vector<double> ProbeTally::diagonal() const {
  std::vector<double> values(base_.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = settled(i) ? estimate(i) : seNaN;
  return values;
}

bool moreProbes(int probes, double accuracy, double work, const StandardErrorSettings& settings) {
  if (work > settings.estimateWork) return false;
  return probes < settings.minProbes || (probes < settings.maxProbes && accuracy > settings.targetAccuracy);
}

namespace {

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

double probeSign(std::uint64_t seed, std::int64_t probe, std::int64_t vertex) {
  const std::uint64_t stream = splitmix64(splitmix64(seed) ^ static_cast<std::uint64_t>(probe));
  return splitmix64(stream ^ static_cast<std::uint64_t>(vertex)) >> 63 ? 1.0 : -1.0;
}

namespace {

// What an exact sparse inversion would cost: whether its factor fits, and
// its work in operations of a dense inversion (n^3 / 3 for n vertices).
struct SparseCost {
  bool fits = false;
  double work = 0.0;
};

SparseCost simplicialCost(const SeFactor& factor, const StandardErrorSettings& settings) {
  return {factor.nonZeros() <= settings.factorLimit, factor.work() * settings.denseSpeedup};
}

// Factorising and inverting the supernodal factor run on dense blocks as a
// dense inversion does; the inversion takes about three times the flops of
// the factorisation.
SparseCost supernodalCost(const SupernodalInverse& inverse, const StandardErrorSettings& settings) {
  return {inverse.analysed() && inverse.factorEntries() <= settings.supernodalLimit, 4.0 * inverse.factorFlops()};
}

// The method for a component: dense while small; beyond, a graph that mixes
// fast has a factor that fills in, so it is inverted densely up to the dense
// limit and estimated above; any other is analysed, and inverted on the
// factor's pattern where that is cheaper than dense or, above the dense
// limit, where the factor fits.
StandardErrorMethod chooseMethod(int n, const SparseCost& cost, bool analysed, const StandardErrorSettings& settings) {
  if (!analysed) return n <= settings.denseLimit ? StandardErrorMethod::dense : StandardErrorMethod::estimated;
  const double dense = std::pow(static_cast<double>(n), 3) / 3.0;
  if (cost.fits && cost.work <= dense) return StandardErrorMethod::selectedInversion;
  if (n <= settings.denseLimit) return StandardErrorMethod::dense;
  if (cost.fits) return StandardErrorMethod::selectedInversion;
  return StandardErrorMethod::estimated;
}

// The lower triangle of the grounded Laplacian (the last vertex grounded),
// as CHOLMOD reads it.
SeSparse groundedLower(const SeSparse& laplacian) {
  const Eigen::Index g = laplacian.rows() - 1;
  SeSparse lower = laplacian.topLeftCorner(g, g).triangularView<Eigen::Lower>();
  lower.makeCompressed();
  return lower;
}

// The method for a component that is not small, and its exact diagonal
// where it has one (empty for the estimate, or where the supernodal
// factorisation ran out of memory after its analysis).
std::vector<double> sparseDiagonal(int n, const SeSparse& laplacian, StandardErrorMethod& method,
                                   const StandardErrorSettings& settings) {
  const bool undecided = method == StandardErrorMethod::undefined;
  if (undecided && mixesFast(laplacian, laplacian.diagonal().cwiseInverse(), settings.seed)) {
    method = chooseMethod(n, SparseCost{}, false, settings);
    return {};
  }
  if (settings.supernodal && haveSupernodalInverse()) {
    const SeSparse lower = groundedLower(laplacian);
    SupernodalInverse inverse(n - 1, lower.outerIndexPtr(), lower.innerIndexPtr(), lower.valuePtr());
    if (undecided) method = chooseMethod(n, supernodalCost(inverse, settings), true, settings);
    if (method != StandardErrorMethod::selectedInversion || !inverse.analysed()) return {};
    return supernodalDiagonal(inverse);
  }
  const SeSparse grounded = laplacian.topLeftCorner(n - 1, n - 1);
  SeFactor factor;
  factor.analyzePattern(grounded);
  if (undecided) method = chooseMethod(n, simplicialCost(factor, settings), true, settings);
  if (method != StandardErrorMethod::selectedInversion) return {};
  return selectedInversionDiagonal(n, factor, grounded);
}

}  // namespace

PseudoInverseDiagonal pseudoInverseDiagonal(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                            const StandardErrorSettings& settings) {
  PseudoInverseDiagonal result;
  if (n < 2) {
    result.diagonal.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    return result;
  }
  StandardErrorMethod method = settings.force;
  if (method == StandardErrorMethod::undefined && n <= settings.smallLimit) method = StandardErrorMethod::dense;
  if (method != StandardErrorMethod::dense) {
    const SeSparse laplacian = seLaplacian(n, tails, heads);
    if (method != StandardErrorMethod::estimated) {
      result.diagonal = sparseDiagonal(n, laplacian, method, settings);
      if (!result.diagonal.empty()) {
        result.method = method;
        return result;
      }
    }
    // A supernodal factor that did not fit after all is estimated instead.
    if (method != StandardErrorMethod::dense || n > settings.denseLimit) return estimatedDiagonal(laplacian, settings);
  }
  result.method = StandardErrorMethod::dense;
  result.diagonal = denseDiagonal(n, tails, heads);
  return result;
}

StandardErrors standardErrors(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                              const std::vector<double>& values, const std::vector<double>& potentials,
                              const StandardErrorSettings& settings) {
  StandardErrors result;
  result.sigma = residualSigma(n, tails, heads, values, potentials);
  if (std::isnan(result.sigma)) {
    errorsFromDiagonal(result.sigma, static_cast<std::size_t>(std::max(n, 0)), result.se);
    return result;
  }
  PseudoInverseDiagonal diagonal = pseudoInverseDiagonal(n, tails, heads, settings);
  result.method = diagonal.method;
  result.probes = diagonal.probes;
  result.accuracy = diagonal.accuracy;
  result.se = std::move(diagonal.diagonal);
  errorsFromDiagonal(result.sigma, result.se.size(), result.se);
  return result;
}

}  // namespace quorin
