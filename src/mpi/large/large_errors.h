// The diagonal of the pseudo-inverse of the Laplacian of a component solved
// on all ranks, which no rank holds whole: Hutchinson's estimator with the
// control variate M (controlDiagonal and ProbeTally, solve/standard_errors.h),
// each probe solved by hypre on all ranks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mpi/large/distributed_laplace.h"
#include "mpi/comm/ranks.h"
#include "solve/standard_errors.h"

namespace quorin::mpi {

// This rank's rows of a component's whole Laplacian (the grounded vertex's
// row too, where this rank holds it): rows [first, first + degree.size()),
// each with its neighbours' rows ascending and the number of arcs to each.
struct LaplacianRows {
  std::int64_t first = 0;
  std::vector<int> start;  // row i's entries are [start[i], start[i + 1])
  std::vector<int> columns;
  std::vector<double> counts;
  std::vector<double> degree;  // arcs at the vertex, loops excluded
};

// The rows from the arcs' ends at this rank's rows: pairs (row, the other
// end's row), one per arc end, loops left out.
LaplacianRows laplacianRows(std::int64_t first, std::size_t rows, std::vector<std::pair<int, int>> ends);

struct DiagonalEstimate {
  std::vector<double> diagonal;  // by this rank's row; NaN where an estimate is not positive
  int probes = 0;
  double accuracy = 0.0;         // ProbeTally::settledAccuracy over every rank
};

// Collective.  The estimate for a component of `size` vertices, each probe
// solved by `system`: the first `solved` rows of L (all of them, or all but
// the last, grounded, with its column).  The probes' entries depend only on
// the seed, the probe and the row, so that every number of ranks draws the
// same probes.
DiagonalEstimate estimateDiagonal(const Ranks& ranks, const LaplacianRows& rows, std::int64_t size,
                                  std::int64_t solved, RowSystem& system, const StandardErrorSettings& settings);

}  // namespace quorin::mpi
