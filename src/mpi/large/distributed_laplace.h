// The grounded Laplacian of a large component solved by hypre on all ranks.
// hypre's types stay in the source file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpi/comm/ranks.h"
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
  // The same on every rank: converged when the tolerance was reached,
  // else what stopped the iteration.
  SolveStatus status = SolveStatus::converged;
  std::string message;
};

// Collective.  Solves the system of `rows` rows whose blocks the ranks hold,
// in rank order, by conjugate gradients to the tolerance, preconditioned as
// `probe` chooses: Jacobi on expander-like graphs, BoomerAMG on those where
// Jacobi crawls (a grid, a long path).
LocalSolution solveRowsOnRanks(const Ranks& ranks, RowBlock block, std::int64_t rows, const ProbeSettings& probe);

// A distributed system kept for several right-hand sides (the probes of
// the standard errors): the matrix is assembled once.
class RowSystem {
 public:
  // Collective.  `block` as for solveRowsOnRanks; its right-hand side
  // gives the rows' layout, its values are not used.
  RowSystem(const Ranks& ranks, RowBlock block);
  ~RowSystem();
  RowSystem(const RowSystem&) = delete;
  RowSystem& operator=(const RowSystem&) = delete;
  // Collective.  Solves for this rank's rows `rhs` of the right-hand side
  // as solveRowsOnRanks does, except that once a solve has handed over to
  // BoomerAMG, later ones start with it: the matrix is the same.
  LocalSolution solve(const std::vector<double>& rhs, const ProbeSettings& probe);
  // Whether a solve has handed over to BoomerAMG.
  bool handedOver() const;

  struct Parts;  // hypre's objects, in the source file

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorin::mpi
