// Conjugate gradients preconditioned by algebraic multigrid, for the large
// components on which the Jacobi-preconditioned iteration crawls (grids and
// other graphs of low expansion) and a factorisation would be too large or
// too slow.  The multigrid library (hypre) and MPI stay out of this header.
#pragma once

#include <string>

#include "solver_facts.h"

namespace quorin {

// Whether this build has the multigrid solver: it needs hypre and MPI when
// configured.  Without it the solver chooses among its other methods.
bool multigridAvailable();

// converged: the iteration's own residual met the tolerance;
// notConverged: it stopped at maxIterations above it; failed: hypre
// reported an error, or multigrid is not built in.  message says which.
struct MultigridOutcome {
  SolveStatus status = SolveStatus::failed;
  std::string message;
  int iterations = 0;
  double residual = 0.0;  // relative, by the iteration's own residual
};

// Solves A x = b from the guess x for a symmetric positive definite A of
// order n >= 1 in compressed rows (rowStart has n + 1 entries; columns and
// values rowStart[n]).  Stops once |b - A x| <= tolerance |b| by the
// iteration's own residual, or after maxIterations.  Safe to call from any
// thread: calls are serialised.  The first call starts MPI in this process
// (one rank, no launcher) unless the program started it already.
MultigridOutcome solveMultigrid(int n, const int* rowStart, const int* columns, const double* values,
                                const double* b, double* x, double tolerance, int maxIterations);

}  // namespace quorin
