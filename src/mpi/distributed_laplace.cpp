/*
 * Solves linear systems whose rows are spread over the ranks in contiguous blocks, using hypre's
 * matrices and vectors. A solve starts with a conjugate gradient loop written here, with Jacobi
 * preconditioning (HypreSystem::probe); if that predicts too many steps or runs out of them,
 * hypre's own conjugate gradients with BoomerAMG (iterate) go on from the solution reached.
 * solveAgain is the path shared by the one-off solveRowsOnRanks and by RowSystem, which keeps its
 * matrix for further right-hand sides and, after one handover, goes straight to multigrid.
 * Building, products and inner products are collective, so all ranks, those without rows included,
 * must make the same calls in the same order.
 */
#include "mpi/distributed_laplace.h"

#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_mv.h>  // hypre_ParVectorAxpy

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "solve/amg_preconditioner.h"

namespace quorin::mpi {
namespace {

// hypre's codes are bit flags; one that carries the convergence flag passes, and other nonzero
// codes throw.
void check(HYPRE_Int code, const char* what) {
  if (code != 0 && !HYPRE_CheckError(code, HYPRE_ERROR_CONV))
    throw std::runtime_error(std::string("hypre failed in ") + what);
}

// The int arrays of RowBlock go to hypre by pointer, without conversion, so a hypre built with
// 64-bit integers has to stop the build here.
static_assert(sizeof(HYPRE_BigInt) == sizeof(int) && sizeof(HYPRE_Int) == sizeof(int),
              "rows and columns are handed to hypre as int");

// Owns the hypre objects of one solve.
class HypreSystem {
 public:
  // The row range is inclusive at both ends: 5 rows from 10 give 10 to 14, and a rank without rows
  // gets 10 to 9, which hypre takes as empty.
  HypreSystem(const Ranks& ranks, RowBlock& block)
      : lo_(static_cast<HYPRE_BigInt>(block.first)),
        hi_(static_cast<HYPRE_BigInt>(block.first + static_cast<std::int64_t>(block.rhs.size()) - 1)),
        zeros_(block.rhs.size(), 0.0),
        rowNumbers_(block.rhs.size()) {
    const HYPRE_BigInt lo = lo_;
    const HYPRE_BigInt hi = hi_;
    for (std::size_t i = 0; i < rowNumbers_.size(); ++i) rowNumbers_[i] = lo + static_cast<HYPRE_BigInt>(i);
    // Entries per row whose column lies inside this rank's range, and outside it. With rows 10 to
    // 14, a row with columns 9, 10 and 12 counts 2 and 1. `at` runs through the flat column list,
    // sizes[i] entries for row i.
    std::vector<HYPRE_Int> diagonal(rowNumbers_.size(), 0);
    std::vector<HYPRE_Int> offDiagonal(rowNumbers_.size(), 0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < rowNumbers_.size(); ++i)
      for (HYPRE_Int k = 0; k < block.sizes[i]; ++k, ++at)
        ++(block.columns[at] >= lo && block.columns[at] <= hi ? diagonal[i] : offDiagonal[i]);
    check(HYPRE_IJMatrixCreate(ranks.comm, lo, hi, lo, hi, &matrix_), "IJMatrixCreate");
    check(HYPRE_IJMatrixSetObjectType(matrix_, HYPRE_PARCSR), "IJMatrixSetObjectType");
    // Lets hypre allocate the rows at their final size; it has to come before IJMatrixInitialize.
    check(HYPRE_IJMatrixSetDiagOffdSizes(matrix_, diagonal.data(), offDiagonal.data()), "IJMatrixSetDiagOffdSizes");
    check(HYPRE_IJMatrixInitialize(matrix_), "IJMatrixInitialize");
    // A rank without rows has nothing to set, but still takes part in the collective assembly
    // below.
    if (!rowNumbers_.empty())
      check(HYPRE_IJMatrixSetValues(matrix_, static_cast<HYPRE_Int>(rowNumbers_.size()), block.sizes.data(),
                                    rowNumbers_.data(), block.columns.data(), block.values.data()),
            "IJMatrixSetValues");
    check(HYPRE_IJMatrixAssemble(matrix_), "IJMatrixAssemble");
    void* object = nullptr;
    check(HYPRE_IJMatrixGetObject(matrix_, &object), "IJMatrixGetObject");
    // A view into matrix_, which goes on owning it; the destructor therefore destroys the IJ
    // objects alone.
    parMatrix_ = static_cast<HYPRE_ParCSRMatrix>(object);
    rhs_ = makeVector(ranks, lo, hi, rowNumbers_, block.rhs, &parRhs_);
    solution_ = makeVector(ranks, lo, hi, rowNumbers_, zeros_, &parSolution_);
  }
  // A copy would hold the same hypre handles and destroy them a second time.
  HypreSystem(const HypreSystem&) = delete;
  HypreSystem& operator=(const HypreSystem&) = delete;
  ~HypreSystem() {
    HYPRE_IJVectorDestroy(solution_);
    HYPRE_IJVectorDestroy(rhs_);
    HYPRE_IJMatrixDestroy(matrix_);
  }

  // Conjugate gradients from the current solution, at most `limit`
  // iterations, with Jacobi (amg false) or one BoomerAMG V-cycle per step.
  // Returns whether the tolerance was reached; adds the iterations and
  // gives the relative residual reached.
  bool iterate(const Ranks& ranks, double tolerance, int limit, bool amg, int& iterations, double& residual) {
    HYPRE_Solver pcg = nullptr;
    HYPRE_Solver preconditioner = nullptr;
    check(HYPRE_ParCSRPCGCreate(ranks.comm, &pcg), "ParCSRPCGCreate");
    HYPRE_PCGSetTol(pcg, tolerance);
    // Stops on the plain 2-norm of the residual relative to the right-hand side, the same measure
    // as in probe.
    HYPRE_PCGSetTwoNorm(pcg, 1);
    HYPRE_PCGSetMaxIter(pcg, limit);
    HYPRE_PCGSetPrintLevel(pcg, 0);
    if (amg) {
      HYPRE_BoomerAMGCreate(&preconditioner);
      configureMultigridPreconditioner(preconditioner);
      HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                          reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), preconditioner);
    } else {
      HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScale),
                          reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScaleSetup), nullptr);
    }
    // This also runs the preconditioner's setup, so the multigrid hierarchy is built anew in each
    // call with amg set.
    check(HYPRE_ParCSRPCGSetup(pcg, parMatrix_, parRhs_, parSolution_), "ParCSRPCGSetup");
    HYPRE_ParCSRPCGSolve(pcg, parMatrix_, parRhs_, parSolution_);
    // hypre's error flag is global and stays set, so it would otherwise show up in the return
    // codes of later calls.
    HYPRE_ClearAllErrors();  // not converging within the limit is an answer here
    HYPRE_Int done = 0;
    HYPRE_Int steps = 0;
    HYPRE_PCGGetConverged(pcg, &done);
    HYPRE_PCGGetNumIterations(pcg, &steps);
    HYPRE_PCGGetFinalRelativeResidualNorm(pcg, &residual);
    // Added to the caller's count rather than assigned, so `iterations` must be initialized.
    iterations += steps;
    HYPRE_ParCSRPCGDestroy(pcg);
    if (preconditioner != nullptr) HYPRE_BoomerAMGDestroy(preconditioner);
    return done != 0;
  }

  // Sets the right-hand side to this rank's rows `rhs` and the solution to
  // zero, for a new solve with the same matrix.
  void reset(const std::vector<double>& rhs) {
    // Writes straight into hypre's local storage, so `rhs` must have exactly one value for each
    // row of this rank.
    hypre_Vector* local = hypre_ParVectorLocalVector(reinterpret_cast<hypre_ParVector*>(parRhs_));
    std::copy(rhs.begin(), rhs.end(), hypre_VectorData(local));
    // probe takes the right-hand side itself as the first residual, which holds only for a zero
    // solution.
    check(HYPRE_ParVectorSetConstantValues(parSolution_, 0.0), "ParVectorSetConstantValues");
  }

  // Both crawl and exhausted make solveAgain hand over to multigrid; they differ in whether the
  // prediction or the step limit ended the loop.
  enum class Probe { converged, crawl, exhausted };

  // Jacobi-preconditioned conjugate gradients from a zero solution, at most
  // `limit` iterations, judged after every step from `probeIterations` on by
  // quorin's rule (predictsCrawl): stops as soon as the rate of convergence
  // predicts more than `budget` iterations.  Every rank takes the same
  // decisions, from the same global sums.  Adds the iterations and gives
  // the relative residual reached.
  Probe probe(const Ranks& ranks, const ProbeSettings& settings, int limit, int& iterations, double& residual) {
    // r is the residual, p the search direction, s the matrix times p, and z the residual divided
    // by the matrix diagonal.
    Work r(ranks, *this, zeros_);
    Work p(ranks, *this, zeros_);
    Work s(ranks, *this, zeros_);
    Work z(ranks, *this, zeros_);
    check(HYPRE_ParVectorCopy(parRhs_, r.par), "ParVectorCopy");  // r = b - A 0
    const double rhsNorm = std::sqrt(dot(r.par, r.par));
    residual = rhsNorm > 0.0 ? 1.0 : 0.0;
    // The zero solution is already exact, and the divisions by rhsNorm and gamma below would be by
    // zero.
    if (rhsNorm == 0.0) return Probe::converged;
    const double target = settings.tolerance * rhsNorm;
    check(HYPRE_ParCSRDiagScale(nullptr, parMatrix_, r.par, z.par), "ParCSRDiagScale");
    check(HYPRE_ParVectorCopy(z.par, p.par), "ParVectorCopy");
    double gamma = dot(r.par, z.par);
    // Entry 0 is the start and entry k the state after step k. Residual norms may rise between
    // steps, so the minimum is kept: norms 8, 10, 5 are stored as 8, 8, 5.
    std::vector<double> best{rhsNorm};  // smallest residual norm after k steps
    for (int k = 1; k <= limit; ++k) {
      check(HYPRE_ParCSRMatrixMatvec(1.0, parMatrix_, p.par, 0.0, s.par), "ParCSRMatrixMatvec");
      // The step length along p; the divisor is positive as long as the matrix is positive
      // definite, which conjugate gradients require.
      const double alpha = gamma / dot(s.par, p.par);
      axpy(alpha, p.par, parSolution_);
      // The residual is updated along with the solution instead of being computed afresh, which
      // saves a second matrix product per step.
      axpy(-alpha, s.par, r.par);
      const double norm = std::sqrt(dot(r.par, r.par));
      ++iterations;
      residual = norm / rhsNorm;
      // Tested before the crawl rule, so a solve that has just reached its target is not handed
      // over.
      if (norm <= target) return Probe::converged;
      best.push_back(std::min(best.back(), norm));
      if (k >= settings.probeIterations && predictsCrawl(best, target, settings.jacobiBudget)) return Probe::crawl;
      check(HYPRE_ParCSRDiagScale(nullptr, parMatrix_, r.par, z.par), "ParCSRDiagScale");
      const double gammaNext = dot(r.par, z.par);
      // p becomes z + (gammaNext / gamma) p: the old direction has to be scaled before z is added.
      check(HYPRE_ParVectorScale(gammaNext / gamma, p.par), "ParVectorScale");
      axpy(1.0, z.par, p.par);
      gamma = gammaNext;
    }
    // The solution keeps the progress of all steps made, for iterate to start from.
    return Probe::exhausted;
  }

  std::vector<double> localSolution() {
    std::vector<double> values(rowNumbers_.size());
    if (!values.empty())
      check(HYPRE_IJVectorGetValues(solution_, static_cast<HYPRE_Int>(values.size()), rowNumbers_.data(),
                                    values.data()),
            "IJVectorGetValues");
    return values;
  }

 private:
  // The caller owns the returned vector and must destroy it; `parallel` receives a view into it
  // that lasts no longer than the vector itself.
  static HYPRE_IJVector makeVector(const Ranks& ranks, HYPRE_BigInt lo, HYPRE_BigInt hi,
                                   std::vector<HYPRE_BigInt>& rows, const std::vector<double>& values,
                                   HYPRE_ParVector* parallel) {
    HYPRE_IJVector vector = nullptr;
    check(HYPRE_IJVectorCreate(ranks.comm, lo, hi, &vector), "IJVectorCreate");
    check(HYPRE_IJVectorSetObjectType(vector, HYPRE_PARCSR), "IJVectorSetObjectType");
    check(HYPRE_IJVectorInitialize(vector), "IJVectorInitialize");
    if (!rows.empty())
      check(HYPRE_IJVectorSetValues(vector, static_cast<HYPRE_Int>(rows.size()), rows.data(), values.data()),
            "IJVectorSetValues");
    check(HYPRE_IJVectorAssemble(vector), "IJVectorAssemble");
    void* object = nullptr;
    check(HYPRE_IJVectorGetObject(vector, &object), "IJVectorGetObject");
    *parallel = static_cast<HYPRE_ParVector>(object);
    return vector;
  }

  // A vector of the system's layout for the iteration's own use.
  struct Work {
    Work(const Ranks& ranks, HypreSystem& system, const std::vector<double>& values)
        : ij(makeVector(ranks, system.lo_, system.hi_, system.rowNumbers_, values, &par)) {}
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work() { HYPRE_IJVectorDestroy(ij); }
    // Must stay declared before `ij`: makeVector fills it while `ij` is being initialized, and in
    // the reverse order this initializer would reset it to null afterwards.
    HYPRE_ParVector par = nullptr;
    HYPRE_IJVector ij;
  };

  // Collective. The sum runs over all ranks and each gets the same value, so the decisions in
  // probe agree everywhere.
  static double dot(HYPRE_ParVector x, HYPRE_ParVector y) {
    HYPRE_Real sum = 0.0;
    check(HYPRE_ParVectorInnerProd(x, y, &sum), "ParVectorInnerProd");
    return sum;
  }
  // y += alpha * x, on each rank's own entries and without messages.
  static void axpy(double alpha, HYPRE_ParVector x, HYPRE_ParVector y) {
    check(hypre_ParVectorAxpy(alpha, reinterpret_cast<hypre_ParVector*>(x), reinterpret_cast<hypre_ParVector*>(y)),
          "ParVectorAxpy");
  }

  HYPRE_BigInt lo_ = 0;
  HYPRE_BigInt hi_ = 0;
  // Kept after construction because each probe fills its four work vectors from it.
  std::vector<double> zeros_;
  HYPRE_IJMatrix matrix_ = nullptr;
  HYPRE_ParCSRMatrix parMatrix_ = nullptr;
  HYPRE_IJVector rhs_ = nullptr;
  HYPRE_ParVector parRhs_ = nullptr;
  HYPRE_IJVector solution_ = nullptr;
  HYPRE_ParVector parSolution_ = nullptr;
  std::vector<HYPRE_BigInt> rowNumbers_;
};

}  // namespace

struct RowSystem::Parts {
  Parts(const Ranks& on, RowBlock& block, std::int64_t count, Traffic* counted)
      : ranks(on), hypre(on, block), rows(count), traffic(counted) {}
  // A copy, whose own traffic counters are separate from the caller's; solve counts therefore go
  // through the `traffic` pointer, which may be null.
  Ranks ranks;
  HypreSystem hypre;
  // Rows of the whole system, not of this rank's block.
  std::int64_t rows;
  Traffic* traffic;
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

RowSystem::RowSystem(const Ranks& ranks, RowBlock block, Traffic* traffic)
    : parts_(std::make_unique<Parts>(ranks, block, totalRows(ranks, block), traffic)) {}

// Defined here, where Parts is complete, as its unique_ptr needs for deletion.
RowSystem::~RowSystem() = default;

bool RowSystem::handedOver() const { return parts_->amg; }

LocalSolution RowSystem::solve(const std::vector<double>& rhs, const ProbeSettings& probe) {
  // Needed before each further solve, since the system still holds the solution of the last one.
  parts_->hypre.reset(rhs);
  return solveAgain(*parts_, probe);
}

namespace {

// Solves from the right-hand side and (zero) solution the system holds.
LocalSolution solveAgain(RowSystem::Parts& parts, const ProbeSettings& probe) {
  // Both phases get the same limit of 4 * rows + 1000 steps, capped so that it fits an int: 500
  // rows allow 3000.
  LocalSolution solution;
  int jacobi = 0;
  int amg = 0;
  // Conjugate gradients end in at most n steps in exact arithmetic.
  const auto fullBudget = static_cast<int>(std::min<std::int64_t>(4 * parts.rows + 1000, 1 << 30));
  // A crawl (a grid, a long path) goes on with multigrid from where Jacobi stopped.
  if (parts.amg || parts.hypre.probe(parts.ranks, probe, fullBudget, jacobi, solution.residual) !=
                       HypreSystem::Probe::converged) {
    // If an earlier solve handed over, probe was skipped and this starts from zero. The residual
    // written here replaces the one from probe, and it tells the caller how close the solve came.
    parts.hypre.iterate(parts.ranks, probe.tolerance, fullBudget, true, amg, solution.residual);
    parts.amg = true;
  }
  solution.iterations = jacobi + amg;
  solution.values = parts.hypre.localSolution();
  if (parts.traffic != nullptr) {
    // One solve, even when both phases ran; their steps are counted apart.
    ++parts.traffic->solves;
    parts.traffic->jacobiIterations += jacobi;
    parts.traffic->amgIterations += amg;
  }
  return solution;
}

}  // namespace

// `rows` is taken as given, without a sum over the ranks: it must be the global count and equal on
// all of them, as it sets the iteration limit.
LocalSolution solveRowsOnRanks(const Ranks& ranks, RowBlock block, std::int64_t rows, const ProbeSettings& probe,
                               Traffic* traffic) {
  RowSystem::Parts parts(ranks, block, rows, traffic);
  // Frees the block's arrays before the iterations start, when the solver needs memory for its own
  // vectors and the multigrid levels.
  block = RowBlock{};  // hypre holds its own copy
  return solveAgain(parts, probe);
}

}  // namespace quorin::mpi
