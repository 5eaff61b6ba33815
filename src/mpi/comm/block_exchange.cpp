/*
 * Keeps the process-wide count of item bytes sent, and works out how numbers are spread over the
 * ranks.
 */
#include "mpi/comm/block_exchange.h"

namespace quorin::mpi {

namespace {
std::uint64_t exchanged = 0;
}  // namespace

std::uint64_t itemBytesSent() { return exchanged; }

void countItemBytes(std::uint64_t bytes) { exchanged += bytes; }

Blocks gatherBlocks(const Ranks& ranks, std::int64_t begin, std::int64_t end) {
  Blocks blocks;
  blocks.start.resize(static_cast<std::size_t>(ranks.size) + 1);
  MPI_Allgather(&begin, 1, MPI_INT64_T, blocks.start.data(), 1, MPI_INT64_T, ranks.comm);
  // Fills the extra last entry: with blocks ascending by rank, the largest end closes them all.
  MPI_Allreduce(&end, &blocks.start.back(), 1, MPI_INT64_T, MPI_MAX, ranks.comm);
  return blocks;
}

bool everywhere(const Ranks& ranks, bool mine) {
  int local = mine ? 1 : 0;
  int all = 0;
  MPI_Allreduce(&local, &all, 1, MPI_INT, MPI_MIN, ranks.comm);
  return all == 1;
}

std::int64_t evenBlockStart(std::int64_t count, int rank, int size) {
  // Multiplying first spreads the remainder: 10 over 4 ranks starts at 0, 2, 5 and 7.
  return count * rank / size;
}

}  // namespace quorin::mpi
