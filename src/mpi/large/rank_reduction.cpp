/*
 * Runs the pass once over all of this rank's items, then combines the results across the ranks, so
 * each operation must be entered by every rank.
 */
#include "mpi/large/rank_reduction.h"

#include <mpi.h>

#include <algorithm>
#include <vector>

#include "mpi/comm/block_exchange.h"

namespace quorin::mpi {

void RankReduction::sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const {
  // Accumulates from zero in its own buffer; the old contents of totals are overwritten, not added
  // in.
  std::vector<double> partial(width, 0.0);
  pass(0, items, partial.data());
  const std::vector<double> sums = sumInRankOrder(ranks_, partial);
  std::copy(sums.begin(), sums.end(), totals);
}

void RankReduction::max(std::size_t items, std::size_t width, const Pass& pass, double start,
                        double* totals) const {
  // A rank whose pass changes nothing contributes start itself: with start 0, ranks ending at 3
  // and 0 both get 3.
  std::fill(totals, totals + width, start);
  pass(0, items, totals);
  MPI_Allreduce(MPI_IN_PLACE, totals, static_cast<int>(width), MPI_DOUBLE, MPI_MAX, ranks_.comm);
}

void RankReduction::min(std::size_t items, std::size_t width, const Pass& pass, double start,
                        double* totals) const {
  std::fill(totals, totals + width, start);
  pass(0, items, totals);
  MPI_Allreduce(MPI_IN_PLACE, totals, static_cast<int>(width), MPI_DOUBLE, MPI_MIN, ranks_.comm);
}

std::int64_t RankReduction::total(std::int64_t mine) const {
  MPI_Allreduce(MPI_IN_PLACE, &mine, 1, MPI_INT64_T, MPI_SUM, ranks_.comm);
  return mine;
}

}  // namespace quorin::mpi
