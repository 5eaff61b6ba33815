// A component's results as the results file of -o needs them, from a rank
// that solved it whole or from each rank's part of one solved on all ranks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solve/results.h"

namespace quorin::mpi {

// A component solved whole on one rank, as -o needs it: its results, with
// the flow's vertex numbers, and for JSON its vertices' names (parallel to
// result.vertices).
struct ComponentOutput {
  ComponentResult result;
  std::vector<std::string> names;
};

// A component solved on all ranks, as -o needs it: this rank's vertices of
// it (ascending, all in this rank's vertex block) with their numbers in
// `part`, whose facts (id, arcs, solver, inconsistency, critical values) are
// the same on every rank.
struct LargeOutput {
  ComponentResult part;
  std::int64_t size = 0;      // vertices of the whole component
  std::int64_t firstRow = 0;  // its vertices on earlier ranks
};

}  // namespace quorin::mpi
