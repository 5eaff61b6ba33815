// quorin's normal-mode run on a flow spread over the ranks: every rank
// takes part in every step, rank 0 writes the report.
#pragma once

#include "mpi/comm/ranks.h"

namespace quorin::mpi {

// Components of more than this many vertices are solved by hypre on all
// ranks; smaller ones whole, on one rank, by quorin's own solvers.
// QUORIN_MPI_GATHER_LIMIT overrides it.
int gatherLimit();

// Collective.  The whole run for argv; returns the run's status (the same on
// every rank).  Rank 0 writes standard output and errors.
int runOnRanks(const Ranks& ranks, int argc, char* argv[]);

}  // namespace quorin::mpi
