// The grounded Laplacian of a large component solved by hypre on all ranks.
// hypre's types stay in the source file.
#pragma once

#include <cstdint>
#include <vector>

#include "mpi/ranks.h"
#include "solve/laplace_solver.h"

namespace quorin::mpi {

// How a distributed solve chooses its preconditioner, as quorin's probe
// does (LaplaceSettings): Jacobi for `probeIterations` steps, whose rate of
// convergence (predictsCrawl) then decides between going on with Jacobi and
// switching to BoomerAMG; Jacobi that has still not converged within
// `jacobiBudget` steps hands over to BoomerAMG too.
struct ProbeSettings {
  double tolerance = 0.0;  // relative residual to reach
  int probeIterations = 0;
  int jacobiBudget = 0;
};

// quorin's settings, with a hundredth of its tolerance.  hypre sums products
// and inner products in an order that depends on the number of ranks: on a
// grid, values solved to quorin's tolerance differ between rank counts by
// about 1e-10 of the largest (thousands of printed lines of a 2000 x 2000
// grid), to a hundredth of it by about 1e-12 (a few dozen lines, on rounding
// boundaries), for two or three more multigrid steps.  The residual that
// conjugate gradients test is the one they update, which goes on falling
// past rounding noise, so the smaller target is reached.
inline ProbeSettings probeSettingsOf(const LaplaceSettings& settings) {
  return {settings.tolerance * 1e-2, settings.probeIterations, settings.iterationBudget};
}

// Collective.  Rank 0 holds the system (others pass null): its rows are
// sent in blocks of consecutive row numbers, one block per rank, assembled
// there as a distributed matrix and solved by conjugate gradients to the
// tolerance, preconditioned as `probe` chooses: Jacobi on expander-like
// graphs, BoomerAMG on those where Jacobi crawls (a grid, a long path).
// Returns the n - 1 values on rank 0, no values on the others.  Rank 0 must
// have announced Request::solveGrounded first; only rank 0's `probe` counts.
ExternalSolution solveGroundedOnRanks(const Ranks& ranks, const GroundedSystem* system, const ProbeSettings& probe,
                                      Traffic* traffic);

// This rank's rows of a distributed symmetric positive definite system:
// rows [first, first + rhs.size()), each with its entries in `columns` and
// `values` (sizes[i] of them for row i, no column twice).
struct RowBlock {
  std::int64_t first = 0;
  std::vector<int> sizes;
  std::vector<int> columns;
  std::vector<double> values;
  std::vector<double> rhs;
};

struct LocalSolution {
  std::vector<double> values;  // this rank's rows
  int iterations = 0;
  double residual = 0.0;       // relative, of the whole system
};

// Collective.  Solves the system of `rows` rows whose blocks the ranks hold,
// in rank order, as solveGroundedOnRanks does.
LocalSolution solveRowsOnRanks(const Ranks& ranks, RowBlock block, std::int64_t rows, const ProbeSettings& probe,
                               Traffic* traffic);

}  // namespace quorin::mpi
