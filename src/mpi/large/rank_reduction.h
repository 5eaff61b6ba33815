// The reduction policy of a component spread over the ranks: each rank's
// arcs or vertices form one piece, in order, and the pieces are combined
// across the ranks, sums in rank order (sumInRankOrder), so that every
// number of ranks gives the same bits from run to run.  Collective: every
// rank calls each operation, also with no items of its own.
#pragma once

#include "mpi/comm/ranks.h"
#include "solve/reduction.h"

namespace quorin::mpi {

class RankReduction : public Reduction {
 public:
  explicit RankReduction(const Ranks& ranks) : ranks_(ranks) {}

  void sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const override;
  void max(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override;
  void min(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override;
  std::int64_t total(std::int64_t mine) const override;

 private:
  const Ranks& ranks_;
};

}  // namespace quorin::mpi
