// Algebraic-multigrid-preconditioned conjugate gradients through hypre
// (BoomerAMG as the preconditioner of hypre's PCG), on one MPI process.
#include "solve/amg_solver.h"

#ifdef QUORIN_HAVE_HYPRE

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <vector>

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include "solve/amg_preconditioner.h"
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace quorin {
namespace {

static_assert(std::is_same<HYPRE_Int, int>::value, "hypre must be built with 32-bit indices");
static_assert(std::is_same<HYPRE_BigInt, int>::value, "hypre must be built with 32-bit indices");
static_assert(std::is_same<HYPRE_Real, double>::value, "hypre must be built in double precision");

// The multigrid settings, measured on grounded grid Laplacians of 10^6 to
// 9 x 10^6 vertices (docs/benchmarks.md).  They are hypre's recommended
// settings for scalar elliptic problems; every one was compared against its
// alternatives there.
struct MultigridSettings {
  // HMIS coarsening: coarse levels with few nonzeros per row, so that the
  // hierarchy costs little over the matrix itself (PMIS, 8, converges more
  // slowly; Ruge-Stueben, 0..3, builds denser coarse levels).
  int coarsening = 10;
  // Extended+i interpolation, the companion of HMIS: keeps the iteration
  // count flat as the grid grows ...
  int interpolation = 6;
  // ... truncated to at most 4 entries per row, which bounds the fill of the
  // coarse operators.
  int interpolationEntries = 4;
  // Hybrid symmetric Gauss-Seidel as smoother: symmetric, as a conjugate
  // gradient preconditioner must be; one sweep down and one up.
  int relaxation = 6;
  int sweeps = 1;
  // 0.25 suits two-dimensional problems, the typical crawling component.
  double strongThreshold = 0.25;
};

const MultigridSettings kSettings;

// OpenMPI loses track of some of the memory it allocates while starting and
// stopping (in plug-ins it has unloaded by the time the leak check runs, so
// no suppression by name can catch them).  The leak checker of sanitizer
// builds ignores what this thread allocates while one of these exists.
struct IgnoreLeaks {
#ifdef __SANITIZE_ADDRESS__
  IgnoreLeaks() { __lsan_disable(); }
  ~IgnoreLeaks() { __lsan_enable(); }
#else
  IgnoreLeaks() {}
#endif
  IgnoreLeaks(const IgnoreLeaks&) = delete;
  IgnoreLeaks& operator=(const IgnoreLeaks&) = delete;
};

// hypre's Debian build runs on MPI.  A single process started without a
// launcher is an MPI "singleton"; these OpenMPI parameters keep its start-up
// near 0.03 s instead of 0.4 s: no helper daemon (isolated), and only the
// in-process transport, since quorin exchanges nothing between processes.
// Set only where the environment does not set them already.
void startMpi() {
  const IgnoreLeaks ignore;
  int started = 0;
  MPI_Initialized(&started);
  if (!started) {
    setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
    setenv("OMPI_MCA_pml", "ob1", 0);
    setenv("OMPI_MCA_btl", "self", 0);
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided);
  }
  HYPRE_Init();
  // Finalised at exit, and MPI only when started here.
  static const bool ownsMpi = !started;
  std::atexit([] {
    const IgnoreLeaks ignoreAtExit;
    HYPRE_Finalize();
    int finalised = 0;
    MPI_Finalized(&finalised);
    if (ownsMpi && !finalised) MPI_Finalize();
  });
}

std::mutex& solverLock() {
  static std::mutex lock;
  return lock;
}

// A hypre object destroyed at the end of the scope, whatever happens.
template <typename Object, HYPRE_Int (*destroy)(Object)>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (object_) destroy(object_);
  }
  Object* out() { return &object_; }
  Object get() const { return object_; }

 private:
  Object object_{};
};

using Matrix = Owned<HYPRE_IJMatrix, HYPRE_IJMatrixDestroy>;
using Vector = Owned<HYPRE_IJVector, HYPRE_IJVectorDestroy>;
using Solver = Owned<HYPRE_Solver, HYPRE_ParCSRPCGDestroy>;
using Preconditioner = Owned<HYPRE_Solver, HYPRE_BoomerAMGDestroy>;

// The matrix assembled row by row into hypre's IJ interface, all rows in one
// call: one process owns rows and columns 0..n-1.
void assembleMatrix(Matrix& a, int n, const int* rowStart, const int* columns, const double* values,
                    const std::vector<int>& rows) {
  HYPRE_IJMatrixCreate(MPI_COMM_SELF, 0, n - 1, 0, n - 1, a.out());
  HYPRE_IJMatrixSetObjectType(a.get(), HYPRE_PARCSR);
  std::vector<int> sizes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) sizes[i] = rowStart[i + 1] - rowStart[i];
  HYPRE_IJMatrixSetRowSizes(a.get(), sizes.data());
  HYPRE_IJMatrixInitialize(a.get());
  HYPRE_IJMatrixSetValues(a.get(), n, sizes.data(), rows.data(), columns + rowStart[0], values + rowStart[0]);
  HYPRE_IJMatrixAssemble(a.get());
}

void assembleVector(Vector& v, int n, const double* values, const std::vector<int>& rows) {
  HYPRE_IJVectorCreate(MPI_COMM_SELF, 0, n - 1, v.out());
  HYPRE_IJVectorSetObjectType(v.get(), HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(v.get());
  HYPRE_IJVectorSetValues(v.get(), n, rows.data(), values);
  HYPRE_IJVectorAssemble(v.get());
}


}  // namespace

bool multigridAvailable() { return true; }

void configureMultigridPreconditioner(HYPRE_Solver amg) {
  HYPRE_BoomerAMGSetPrintLevel(amg, 0);
  HYPRE_BoomerAMGSetCoarsenType(amg, kSettings.coarsening);
  HYPRE_BoomerAMGSetInterpType(amg, kSettings.interpolation);
  HYPRE_BoomerAMGSetPMaxElmts(amg, kSettings.interpolationEntries);
  HYPRE_BoomerAMGSetRelaxType(amg, kSettings.relaxation);
  HYPRE_BoomerAMGSetNumSweeps(amg, kSettings.sweeps);
  HYPRE_BoomerAMGSetStrongThreshold(amg, kSettings.strongThreshold);
  // As a preconditioner: one V-cycle per application, no tolerance of its own.
  HYPRE_BoomerAMGSetTol(amg, 0.0);
  HYPRE_BoomerAMGSetMaxIter(amg, 1);
}

MultigridOutcome solveMultigrid(int n, const int* rowStart, const int* columns, const double* values,
                                const double* b, double* x, double tolerance, int maxIterations) {
  const std::lock_guard<std::mutex> hold(solverLock());
  static std::once_flag started;
  std::call_once(started, startMpi);
  // hypre keeps an error flag across calls; each solve reads its own.
  HYPRE_ClearAllErrors();

  std::vector<int> rows(static_cast<std::size_t>(n));
  std::iota(rows.begin(), rows.end(), 0);
  Matrix a;
  assembleMatrix(a, n, rowStart, columns, values, rows);
  Vector rhs;
  assembleVector(rhs, n, b, rows);
  Vector solution;
  assembleVector(solution, n, x, rows);
  HYPRE_ParCSRMatrix parA = nullptr;
  HYPRE_ParVector parB = nullptr;
  HYPRE_ParVector parX = nullptr;
  HYPRE_IJMatrixGetObject(a.get(), reinterpret_cast<void**>(&parA));
  HYPRE_IJVectorGetObject(rhs.get(), reinterpret_cast<void**>(&parB));
  HYPRE_IJVectorGetObject(solution.get(), reinterpret_cast<void**>(&parX));

  Solver pcg;
  HYPRE_ParCSRPCGCreate(MPI_COMM_SELF, pcg.out());
  HYPRE_ParCSRPCGSetMaxIter(pcg.get(), maxIterations);
  HYPRE_ParCSRPCGSetTol(pcg.get(), tolerance);
  HYPRE_ParCSRPCGSetTwoNorm(pcg.get(), 1);  // |r| <= tolerance |b| in the Euclidean norm
  HYPRE_ParCSRPCGSetPrintLevel(pcg.get(), 0);
  HYPRE_ParCSRPCGSetLogging(pcg.get(), 0);
  Preconditioner amg;
  HYPRE_BoomerAMGCreate(amg.out());
  configureMultigridPreconditioner(amg.get());
  HYPRE_ParCSRPCGSetPrecond(pcg.get(), HYPRE_BoomerAMGSolve, HYPRE_BoomerAMGSetup, amg.get());
  HYPRE_ParCSRPCGSetup(pcg.get(), parA, parB, parX);
  HYPRE_ParCSRPCGSolve(pcg.get(), parA, parB, parX);

  MultigridOutcome outcome;
  HYPRE_ParCSRPCGGetNumIterations(pcg.get(), &outcome.iterations);
  double residual = 0.0;
  HYPRE_ParCSRPCGGetFinalRelativeResidualNorm(pcg.get(), &residual);
  outcome.converged = HYPRE_GetError() == 0 && residual <= tolerance;
  HYPRE_IJVectorGetValues(solution.get(), n, rows.data(), x);
  HYPRE_ClearAllErrors();
  return outcome;
}

}  // namespace quorin

#else  // built without hypre

namespace quorin {

bool multigridAvailable() { return false; }

MultigridOutcome solveMultigrid(int, const int*, const int*, const double*, const double*, double*, double,
                                int) {
  return {};
}

}  // namespace quorin

#endif
