// Algebraic-multigrid-preconditioned conjugate gradients through hypre
// (BoomerAMG as the preconditioner of hypre's PCG), on one MPI process.
#include "solve/amg_solver.h"

#ifdef QUORIN_HAVE_HYPRE

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <vector>

#include "solve/hypre_pcg.h"
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace quorin {
namespace {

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
// The topology discovery MPI starts with needs no graphics devices: without
// hwloc's OpenCL and GL plug-ins no OpenCL or X library is loaded.  (The
// OpenCL loader keeps thread-local storage in a block that LeakSanitizer,
// depending on where the block lands, mistakes for another layout; its
// tracer then crashes at exit.)
// Set only where the environment does not set them already.
void startMpi() {
  const IgnoreLeaks ignore;
  int started = 0;
  MPI_Initialized(&started);
  if (!started) {
    setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
    setenv("OMPI_MCA_pml", "ob1", 0);
    setenv("OMPI_MCA_btl", "self", 0);
    setenv("HWLOC_PLUGINS_BLACKLIST", "hwloc_opencl,hwloc_gl", 0);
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

}  // namespace

bool multigridAvailable() { return true; }

MultigridOutcome solveMultigrid(int n, const int* rowStart, const int* columns, const double* values,
                                const double* b, double* x, double tolerance, int maxIterations) {
  const std::lock_guard<std::mutex> hold(solverLock());
  static std::once_flag started;
  std::call_once(started, startMpi);
  // hypre keeps an error flag across calls; each solve reads its own.
  HYPRE_ClearAllErrors();

  MultigridOutcome outcome;
  try {
    // One process owns rows and columns 0..n-1, assembled in one call.
    std::vector<int> rows(static_cast<std::size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    std::vector<int> sizes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) sizes[i] = rowStart[i + 1] - rowStart[i];
    const HypreMatrix a(MPI_COMM_SELF, 0, n - 1, sizes.data(), rows.data(), columns + rowStart[0],
                        values + rowStart[0]);
    const HypreVector rhs(MPI_COMM_SELF, 0, n - 1, rows.data(), b);
    HypreVector solution(MPI_COMM_SELF, 0, n - 1, rows.data(), x);
    HyprePcg pcg(MPI_COMM_SELF, {tolerance, maxIterations, HyprePreconditioner::boomerAmg});
    const HyprePcgResult result = pcg.solve(a, rhs, solution);
    outcome.status = result.status;
    outcome.message = result.message;
    outcome.iterations = result.iterations;
    outcome.residual = result.residual;
    solution.values(n, rows.data(), x);
  } catch (const HypreError& error) {
    outcome.status = SolveStatus::failed;
    outcome.message = error.what();
  }
  HYPRE_ClearAllErrors();
  return outcome;
}

}  // namespace quorin

#else  // built without hypre

namespace quorin {

bool multigridAvailable() { return false; }

MultigridOutcome solveMultigrid(int, const int*, const int*, const double*, const double*, double*, double,
                                int) {
  MultigridOutcome outcome;
  outcome.message = "multigrid is not built in";
  return outcome;
}

}  // namespace quorin

#endif
