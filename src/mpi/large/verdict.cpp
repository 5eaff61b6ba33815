/*
 * Folds solve outcomes into one flag, over a list or across ranks.
 */
#include "mpi/large/verdict.h"

#include <mpi.h>

namespace quorin::mpi {

bool allConverged(const std::vector<LargeComponent>& large) {
  // An empty list counts as converged.
  for (const LargeComponent& c : large)
    if (c.status != SolveStatus::converged) return false;
  return true;
}

bool convergedOnEveryRank(const Ranks& ranks, bool converged) {
  int all = converged ? 1 : 0;
  // One rank's 0 gives 0 everywhere.
  MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT, MPI_LAND, ranks.comm);
  return all != 0;
}

}  // namespace quorin::mpi
