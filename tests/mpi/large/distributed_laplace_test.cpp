// The distributed solve of a grounded Laplacian on all ranks: its solution
// against the known one the right-hand side was made from, its verdict,
// and the traffic it counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "distributed_support.h"
#include "mpi/comm/block_exchange.h"
#include "mpi/large/distributed_laplace.h"
#include "mpi/large/verdict.h"

namespace quorin::mpi {
namespace {

using testing_support::worldRanks;

// A side x side grid with vertex 0 grounded: rows 0..n-2 stand for
// vertices 1..n-1.  This rank's rows, with the right-hand side L x of the
// known solution x_v = sin(v).
RowBlock gridRows(const Ranks& ranks, int side, std::int64_t& rows) {
  const int n = side * side;
  rows = n - 1;
  const std::int64_t first = evenBlockStart(rows, ranks.rank, ranks.size);
  const std::int64_t end = evenBlockStart(rows, ranks.rank + 1, ranks.size);
  RowBlock block;
  block.first = first;
  for (std::int64_t row = first; row < end; ++row) {
    const int v = static_cast<int>(row) + 1;
    const int x = v % side;
    const int y = v / side;
    std::vector<int> neighbours;
    if (x > 0) neighbours.push_back(v - 1);
    if (x + 1 < side) neighbours.push_back(v + 1);
    if (y > 0) neighbours.push_back(v - side);
    if (y + 1 < side) neighbours.push_back(v + side);
    double rhs = static_cast<double>(neighbours.size()) * std::sin(v);
    int size = 1;
    block.columns.push_back(v - 1);
    block.values.push_back(static_cast<double>(neighbours.size()));
    for (const int w : neighbours) {
      rhs -= std::sin(w);
      if (w == 0) continue;  // grounded
      block.columns.push_back(w - 1);
      block.values.push_back(-1.0);
      ++size;
    }
    block.sizes.push_back(size);
    block.rhs.push_back(rhs);
  }
  return block;
}

double largestError(const Ranks& ranks, const RowBlock& block, const std::vector<double>& values) {
  double worst = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i)
    worst = std::max(worst, std::abs(values[i] - std::sin(static_cast<double>(block.first + 1 + static_cast<std::int64_t>(i)))));
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, ranks.comm);
  return worst;
}

TEST(DistributedLaplace, SolvesTheGridToTheKnownSolution) {
  const Ranks ranks = worldRanks();
  std::int64_t rows = 0;
  const RowBlock block = gridRows(ranks, 30, rows);
  const LocalSolution solution = solveRowsOnRanks(ranks, block, rows, {1e-12, 10, 200});
  ASSERT_EQ(solution.values.size(), block.rhs.size());
  EXPECT_EQ(solution.status, SolveStatus::converged) << solution.message;
  EXPECT_LE(solution.residual, 1e-12);
  EXPECT_LT(largestError(ranks, block, solution.values), 1e-8);
  EXPECT_EQ(ranks.traffic.solves, 1) << "the solve counts in the ranks' traffic";
  EXPECT_GT(ranks.traffic.jacobiIterations + ranks.traffic.amgIterations, 0);

  // A kept system solves further right-hand sides the same.
  RowSystem system(ranks, block);
  const LocalSolution again = system.solve(block.rhs, {1e-12, 10, 200});
  EXPECT_LT(largestError(ranks, block, again.values), 1e-8);
}

// A tolerance no iteration reaches ends with the verdict, the same on
// every rank, and its message.
TEST(DistributedLaplace, SaysWhenItDidNotConverge) {
  const Ranks ranks = worldRanks();
  std::int64_t rows = 0;
  const RowBlock block = gridRows(ranks, 6, rows);
  const LocalSolution solution = solveRowsOnRanks(ranks, block, rows, {1e-300, 10, 200});
  EXPECT_EQ(solution.status, SolveStatus::notConverged);
  EXPECT_NE(solution.message.find("relative residual"), std::string::npos) << solution.message;
  EXPECT_FALSE(convergedOnEveryRank(ranks, solution.status == SolveStatus::converged));
  EXPECT_FALSE(convergedOnEveryRank(ranks, ranks.rank + 1 != ranks.size)) << "one rank's no is every rank's";
  EXPECT_TRUE(convergedOnEveryRank(ranks, true));
}

}  // namespace
}  // namespace quorin::mpi
