// The verdict of a quorin-mpi run on its solves, for its exit status: 2
// when some component did not converge, as in quorin (Flow::allConverged).
#pragma once

#include <vector>

#include "mpi/comm/ranks.h"
#include "mpi/large/large_components.h"

namespace quorin::mpi {

// Whether every component solved on all ranks converged (the same on every
// rank).
bool allConverged(const std::vector<LargeComponent>& large);

// Collective.  Whether every rank passes true: `converged` is this rank's
// verdict on the components it solved whole (Flow::allConverged of each)
// and on those solved on all ranks.
bool convergedOnEveryRank(const Ranks& ranks, bool converged);

}  // namespace quorin::mpi
