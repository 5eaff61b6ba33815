// The grounded Laplacian of a large component solved by hypre on all ranks.
// hypre's types stay in the source file.
#pragma once

#include <vector>

#include "mpi/ranks.h"
#include "solve/laplace_solver.h"

namespace quorin::mpi {

// Collective.  Rank 0 holds the system (others pass null): its rows are
// sent in blocks of consecutive row numbers, one block per rank, assembled
// there as a distributed matrix and solved by conjugate gradients to the
// system's tolerance, preconditioned by Jacobi; when that has not converged
// within `jacobiBudget` iterations (a grid, a long path) BoomerAMG takes over
// from where it stopped.  Returns the n - 1 values on rank 0, no values on
// the others.  Rank 0 must have announced Request::solveGrounded first.
ExternalSolution solveGroundedOnRanks(const Ranks& ranks, const GroundedSystem* system, double tolerance,
                                      int jacobiBudget, Traffic* traffic);

}  // namespace quorin::mpi
