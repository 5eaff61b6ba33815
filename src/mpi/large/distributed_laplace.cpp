#include "mpi/large/distributed_laplace.h"

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_mv.h>  // hypre_ParVectorAxpy

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "solve/hypre_pcg.h"

namespace quorin::mpi {
namespace {

void check(HYPRE_Int code, const char* what) { checkHypre(code, what); }

static_assert(sizeof(HYPRE_BigInt) == sizeof(int) && sizeof(HYPRE_Int) == sizeof(int),
              "rows and columns are handed to hypre as int");

// The hypre objects of one system: its matrix, right-hand side and
// solution, each owned by its holder.
class HypreSystem {
 public:
  HypreSystem(const Ranks& ranks, RowBlock& block)
      : comm_(ranks.comm),
        lo_(static_cast<HYPRE_BigInt>(block.first)),
        hi_(static_cast<HYPRE_BigInt>(block.first + static_cast<std::int64_t>(block.rhs.size()) - 1)),
        zeros_(block.rhs.size(), 0.0),
        rowNumbers_(rowNumbersOf(lo_, block.rhs.size())),
        matrix_(assemble(block)),
        rhs_(comm_, lo_, hi_, rowNumbers_.data(), block.rhs.data()),
        solution_(comm_, lo_, hi_, rowNumbers_.data(), zeros_.data()) {}
  HypreSystem(const HypreSystem&) = delete;
  HypreSystem& operator=(const HypreSystem&) = delete;

  // Conjugate gradients from the current solution, at most `limit`
  // iterations, with Jacobi (amg false) or one BoomerAMG V-cycle per step.
  // Adds the iterations, and gives the relative residual reached and the
  // verdict.
  HyprePcgResult iterate(double tolerance, int limit, bool amg, int& iterations, double& residual) {
    HyprePcg pcg(comm_, {tolerance, limit,
                         amg ? HyprePreconditioner::boomerAmg : HyprePreconditioner::jacobi});
    const HyprePcgResult result = pcg.solve(*matrix_, rhs_, solution_);
    iterations += result.iterations;
    residual = result.residual;
    return result;
  }

  // Sets the right-hand side to this rank's rows `rhs` and the solution to
  // zero, for a new solve with the same matrix.
  void reset(const std::vector<double>& rhs) {
    hypre_Vector* local = hypre_ParVectorLocalVector(reinterpret_cast<hypre_ParVector*>(rhs_.par()));
    std::copy(rhs.begin(), rhs.end(), hypre_VectorData(local));
    check(HYPRE_ParVectorSetConstantValues(solution_.par(), 0.0), "ParVectorSetConstantValues");
  }

  enum class Probe { converged, crawl, exhausted };

  // Jacobi-preconditioned conjugate gradients from a zero solution, at most
  // `limit` iterations, judged after every step from `probeIterations` on by
  // quorin's rule (predictsCrawl): stops as soon as the rate of convergence
  // predicts more than `budget` iterations.  Every rank takes the same
  // decisions, from the same global sums.  Adds the iterations and gives
  // the relative residual reached.
  Probe probe(const ProbeSettings& settings, int limit, int& iterations, double& residual) {
    const HypreVector r = work();
    const HypreVector p = work();
    const HypreVector s = work();
    const HypreVector z = work();
    const HYPRE_ParCSRMatrix a = matrix_->par();
    const HYPRE_ParVector x = solution_.par();
    check(HYPRE_ParVectorCopy(rhs_.par(), r.par()), "ParVectorCopy");  // r = b - A 0
    const double rhsNorm = std::sqrt(dot(r.par(), r.par()));
    residual = rhsNorm > 0.0 ? 1.0 : 0.0;
    if (rhsNorm == 0.0) return Probe::converged;
    const double target = settings.tolerance * rhsNorm;
    check(HYPRE_ParCSRDiagScale(nullptr, a, r.par(), z.par()), "ParCSRDiagScale");
    check(HYPRE_ParVectorCopy(z.par(), p.par()), "ParVectorCopy");
    double gamma = dot(r.par(), z.par());
    std::vector<double> best{rhsNorm};  // smallest residual norm after k steps
    for (int k = 1; k <= limit; ++k) {
      check(HYPRE_ParCSRMatrixMatvec(1.0, a, p.par(), 0.0, s.par()), "ParCSRMatrixMatvec");
      const double alpha = gamma / dot(s.par(), p.par());
      axpy(alpha, p.par(), x);
      axpy(-alpha, s.par(), r.par());
      const double norm = std::sqrt(dot(r.par(), r.par()));
      ++iterations;
      residual = norm / rhsNorm;
      if (norm <= target) return Probe::converged;
      best.push_back(std::min(best.back(), norm));
      if (k >= settings.probeIterations && predictsCrawl(best, target, settings.jacobiBudget)) return Probe::crawl;
      check(HYPRE_ParCSRDiagScale(nullptr, a, r.par(), z.par()), "ParCSRDiagScale");
      const double gammaNext = dot(r.par(), z.par());
      check(HYPRE_ParVectorScale(gammaNext / gamma, p.par()), "ParVectorScale");
      axpy(1.0, z.par(), p.par());
      gamma = gammaNext;
    }
    return Probe::exhausted;
  }

  // Collective.  |b - A x| / |b| of the current solution, computed afresh:
  // the residual conjugate gradients update drifts away from it on
  // ill-conditioned systems (long chains), by far more than the tolerance
  // (a verdict still taken from the iteration's own residual).
  double trueResidual() const {
    const HypreVector r = work();
    check(HYPRE_ParVectorCopy(rhs_.par(), r.par()), "ParVectorCopy");
    check(HYPRE_ParCSRMatrixMatvec(-1.0, matrix_->par(), solution_.par(), 1.0, r.par()), "ParCSRMatrixMatvec");
    const double rhsNorm = std::sqrt(dot(rhs_.par(), rhs_.par()));
    return rhsNorm > 0.0 ? std::sqrt(dot(r.par(), r.par())) / rhsNorm : 0.0;
  }

  std::vector<double> localSolution() const {
    std::vector<double> values(rowNumbers_.size());
    solution_.values(static_cast<HYPRE_Int>(values.size()), rowNumbers_.data(), values.data());
    return values;
  }

 private:
  static std::vector<HYPRE_BigInt> rowNumbersOf(HYPRE_BigInt lo, std::size_t count) {
    std::vector<HYPRE_BigInt> rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = lo + static_cast<HYPRE_BigInt>(i);
    return rows;
  }

  // The matrix of this rank's rows, preallocated by how many entries of
  // each row lie in its own columns and in other ranks'.
  std::unique_ptr<HypreMatrix> assemble(const RowBlock& block) const {
    std::vector<HYPRE_Int> diagonal(rowNumbers_.size(), 0);
    std::vector<HYPRE_Int> offDiagonal(rowNumbers_.size(), 0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < rowNumbers_.size(); ++i)
      for (HYPRE_Int k = 0; k < block.sizes[i]; ++k, ++at)
        ++(block.columns[at] >= lo_ && block.columns[at] <= hi_ ? diagonal[i] : offDiagonal[i]);
    const HypreRowSplit split{diagonal.data(), offDiagonal.data()};
    return std::make_unique<HypreMatrix>(comm_, lo_, hi_, block.sizes.data(), rowNumbers_.data(),
                                         block.columns.data(), block.values.data(), &split);
  }

  // A vector of the system's layout, zero, for the iteration's own use.
  HypreVector work() const { return HypreVector(comm_, lo_, hi_, rowNumbers_.data(), zeros_.data()); }

  static double dot(HYPRE_ParVector x, HYPRE_ParVector y) {
    HYPRE_Real sum = 0.0;
    check(HYPRE_ParVectorInnerProd(x, y, &sum), "ParVectorInnerProd");
    return sum;
  }
  static void axpy(double alpha, HYPRE_ParVector x, HYPRE_ParVector y) {
    check(hypre_ParVectorAxpy(alpha, reinterpret_cast<hypre_ParVector*>(x), reinterpret_cast<hypre_ParVector*>(y)),
          "ParVectorAxpy");
  }

  MPI_Comm comm_;
  HYPRE_BigInt lo_ = 0;
  HYPRE_BigInt hi_ = 0;
  std::vector<double> zeros_;
  std::vector<HYPRE_BigInt> rowNumbers_;
  std::unique_ptr<HypreMatrix> matrix_;
  HypreVector rhs_;
  HypreVector solution_;
};

}  // namespace

struct RowSystem::Parts {
  Parts(const Ranks& on, RowBlock& block, std::int64_t count) : ranks(on), hypre(on, block), rows(count) {}
  const Ranks& ranks;
  HypreSystem hypre;
  std::int64_t rows;
  bool amg = false;  // a solve has handed over to BoomerAMG
};

namespace {

std::int64_t totalRows(const Ranks& ranks, const RowBlock& block) {
  auto rows = static_cast<std::int64_t>(block.rhs.size());
  MPI_Allreduce(MPI_IN_PLACE, &rows, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  return rows;
}

LocalSolution solveAgain(RowSystem::Parts& parts, const ProbeSettings& probe);

}  // namespace

RowSystem::RowSystem(const Ranks& ranks, RowBlock block)
    : parts_(std::make_unique<Parts>(ranks, block, totalRows(ranks, block))) {}

RowSystem::~RowSystem() = default;

bool RowSystem::handedOver() const { return parts_->amg; }

LocalSolution RowSystem::solve(const std::vector<double>& rhs, const ProbeSettings& probe) {
  parts_->hypre.reset(rhs);
  return solveAgain(*parts_, probe);
}

namespace {

// Solves from the right-hand side and (zero) solution the system holds.
LocalSolution solveAgain(RowSystem::Parts& parts, const ProbeSettings& probe) {
  LocalSolution solution;
  int jacobi = 0;
  int amg = 0;
  // Conjugate gradients end in at most n steps in exact arithmetic.
  const auto fullBudget = static_cast<int>(std::min<std::int64_t>(4 * parts.rows + 1000, 1 << 30));
  // A crawl (a grid, a long path) goes on with multigrid from where Jacobi stopped.
  if (parts.amg || parts.hypre.probe(probe, fullBudget, jacobi, solution.residual) !=
                       HypreSystem::Probe::converged) {
    const HyprePcgResult result = parts.hypre.iterate(probe.tolerance, fullBudget, true, amg, solution.residual);
    parts.amg = true;
    solution.status = result.status;
    solution.message = result.message;
  }
  solution.residual = parts.hypre.trueResidual();
  solution.iterations = jacobi + amg;
  if (solution.status == SolveStatus::notConverged)
    solution.message = notConvergedMessage(solution.residual, solution.iterations, probe.tolerance);
  solution.values = parts.hypre.localSolution();
  Traffic& traffic = parts.ranks.traffic;
  ++traffic.solves;
  traffic.jacobiIterations += jacobi;
  traffic.amgIterations += amg;
  return solution;
}

}  // namespace

LocalSolution solveRowsOnRanks(const Ranks& ranks, RowBlock block, std::int64_t rows, const ProbeSettings& probe) {
  RowSystem::Parts parts(ranks, block, rows);
  block = RowBlock{};  // hypre holds its own copy
  return solveAgain(parts, probe);
}

}  // namespace quorin::mpi
