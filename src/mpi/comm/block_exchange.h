// All-to-all exchanges between the ranks of a run, and blocks of numbers
// (vertices, arcs) spread over the ranks in rank order.  Every function is
// collective: each rank calls it with its own part.
#pragma once

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "mpi/comm/ranks.h"

namespace quorin::mpi {

// Bytes this process has sent to other ranks through exchangeItems (not to itself).
std::uint64_t itemBytesSent();
void countItemBytes(std::uint64_t bytes);

// Which rank holds a number: rank r holds [start[r], start[r + 1]).
struct Blocks {
  std::vector<std::int64_t> start;  // size + 1 entries, ascending
  int owner(std::int64_t x) const {
    return static_cast<int>(std::upper_bound(start.begin(), start.end() - 1, x) - start.begin()) - 1;
  }
  std::int64_t begin(int rank) const { return start[static_cast<std::size_t>(rank)]; }
  std::int64_t end(int rank) const { return start[static_cast<std::size_t>(rank) + 1]; }
};

// The blocks from each rank's own [begin, end).
Blocks gatherBlocks(const Ranks& ranks, std::int64_t begin, std::int64_t end);

// Whether `mine` holds on every rank.
bool everywhere(const Ranks& ranks, bool mine);

// An even split of [0, count): rank r gets [count*r/size, count*(r+1)/size).
std::int64_t evenBlockStart(std::int64_t count, int rank, int size);

// Sends `items`, grouped by destination with counts[r] items for rank r, and
// returns what the ranks sent here, grouped by source in rank order; the
// counts received by source go to `received` when it is given.
template <typename T>
std::vector<T> exchangeItems(const Ranks& ranks, const std::vector<T>& items, const std::vector<int>& counts,
                        std::vector<int>* received = nullptr);

// The same for items the caller gives up: at one rank they are returned as
// they are, not copied, so that no exchange holds its items twice there.
template <typename T>
std::vector<T> exchangeItems(const Ranks& ranks, std::vector<T>&& items, const std::vector<int>& counts,
                             std::vector<int>* received = nullptr) {
  if (ranks.size != 1) {
    std::vector<T> result = exchangeItems(ranks, static_cast<const std::vector<T>&>(items), counts, received);
    std::vector<T>().swap(items);
    return result;
  }
  if (received != nullptr) *received = counts;
  return std::move(items);
}

// The counts of items by destination, for items sorted by their owner.
template <typename T, typename Owner>
std::vector<int> countsByOwner(const Ranks& ranks, const std::vector<T>& sorted, Owner owner) {
  std::vector<int> counts(static_cast<std::size_t>(ranks.size), 0);
  for (const T& item : sorted) ++counts[static_cast<std::size_t>(owner(item))];
  return counts;
}

inline std::vector<int> offsetsOf(const std::vector<int>& counts) {
  std::vector<int> offsets(counts.size() + 1, 0);
  std::partial_sum(counts.begin(), counts.end(), offsets.begin() + 1);
  return offsets;
}

template <typename T>
std::vector<T> exchangeItems(const Ranks& ranks, const std::vector<T>& items, const std::vector<int>& counts,
                        std::vector<int>* received) {
  static_assert(std::is_trivially_copyable<T>::value, "items are sent as bytes");
  if (items.size() > static_cast<std::size_t>(INT32_MAX))
    throw std::length_error("too many items for one exchange");
  std::vector<int> incoming(static_cast<std::size_t>(ranks.size), 0);
  MPI_Alltoall(counts.data(), 1, MPI_INT, incoming.data(), 1, MPI_INT, ranks.comm);
  const std::vector<int> sendOffsets = offsetsOf(counts);
  const std::vector<int> receiveOffsets = offsetsOf(incoming);
  std::vector<T> result(static_cast<std::size_t>(receiveOffsets.back()));
  MPI_Datatype type;
  MPI_Type_contiguous(static_cast<int>(sizeof(T)), MPI_BYTE, &type);
  MPI_Type_commit(&type);
  MPI_Alltoallv(items.data(), counts.data(), sendOffsets.data(), type, result.data(), incoming.data(),
                receiveOffsets.data(), type, ranks.comm);
  MPI_Type_free(&type);
  const auto self = static_cast<std::size_t>(ranks.rank);
  countItemBytes((static_cast<std::uint64_t>(sendOffsets.back()) - static_cast<std::uint64_t>(counts[self])) *
                 sizeof(T));
  if (received != nullptr) *received = std::move(incoming);
  return result;
}

// Sums of each rank's numbers, taken in rank order on rank 0 and then given
// to every rank: the same bits whatever the timing.
inline std::vector<double> sumInRankOrder(const Ranks& ranks, const std::vector<double>& mine) {
  const std::size_t count = mine.size();
  std::vector<double> all(ranks.leader() ? count * static_cast<std::size_t>(ranks.size) : 0);
  MPI_Gather(mine.data(), static_cast<int>(count), MPI_DOUBLE, all.data(), static_cast<int>(count), MPI_DOUBLE, 0,
             ranks.comm);
  std::vector<double> sums(count, 0.0);
  if (ranks.leader())
    for (int p = 0; p < ranks.size; ++p)
      for (std::size_t i = 0; i < count; ++i) sums[i] += all[static_cast<std::size_t>(p) * count + i];
  MPI_Bcast(sums.data(), static_cast<int>(count), MPI_DOUBLE, 0, ranks.comm);
  return sums;
}

// Elements numbered from `first` moved to the ranks holding even blocks of
// `total`; returns this rank's block.  Pass `parsed` as an rvalue when it is
// not needed afterwards.
template <typename T>
std::vector<T> toEvenBlocks(const Ranks& ranks, std::vector<T> parsed, std::int64_t first, std::int64_t total) {
  std::vector<int> counts(static_cast<std::size_t>(ranks.size), 0);
  const std::int64_t last = first + static_cast<std::int64_t>(parsed.size());
  for (int r = 0; r < ranks.size; ++r) {
    const std::int64_t begin = std::max(first, evenBlockStart(total, r, ranks.size));
    const std::int64_t end = std::min(last, evenBlockStart(total, r + 1, ranks.size));
    if (end > begin) counts[static_cast<std::size_t>(r)] = static_cast<int>(end - begin);
  }
  return exchangeItems(ranks, std::move(parsed), counts);
}

}  // namespace quorin::mpi
