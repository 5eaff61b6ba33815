// Stand-in for the distributed reading until it lands: rank 0 reads the
// flow with quorin's own reader and hands every rank its slices.  Only this
// function holds a whole flow, and only on rank 0.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "flow.h"
#include "mpi/block_exchange.h"
#include "mpi/distributed_flow.h"
#include "mpi/exchange.h"
#include "run_end.h"

namespace quorin::mpi {
namespace {

Traffic gStandInTraffic;  // counted with the distributed steps' bytes

// The first item of a rank's block, rounded down. Ten items over 4 ranks start at 0, 2, 5 and 7;
// rank == size gives 10, so a block's end is the next one's start and no item is lost or doubled.
std::int64_t blockStart(std::int64_t count, int rank, int size) { return count * rank / size; }

// Ends the run on every rank with the status rank 0 met (0: go on).
void shareEnd(const Ranks& ranks, int status) {
  // Rank 0's status replaces the others' zero, so all ranks throw together and none is left
  // waiting in a later collective call.
  MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
  if (status != 0) throw RunEnded{status};
}

// Cuts `whole` into consecutive blocks on rank 0; the other ranks send nothing and may pass an
// empty list. `count` must be the size of `whole`, since the cuts are computed from it.
template <typename T>
std::vector<T> scatterBlocks(const Ranks& ranks, const std::vector<T>& whole, std::int64_t count) {
  std::vector<std::vector<T>> outgoing(static_cast<std::size_t>(ranks.size));
  if (ranks.leader())
    for (int p = 0; p < ranks.size; ++p)
      outgoing[static_cast<std::size_t>(p)].assign(whole.begin() + blockStart(count, p, ranks.size),
                                                   whole.begin() + blockStart(count, p + 1, ranks.size));
  return exchange(ranks, outgoing, gStandInTraffic);
}

// Names travel as bytes, each closed by a zero byte: "a", "bc" go as a 0 b c 0. An empty name
// survives as a lone zero; a name holding a zero byte would be split in two.
std::vector<std::string> scatterNames(const Ranks& ranks, const std::vector<std::string>& whole,
                                      std::int64_t count) {
  std::vector<std::vector<char>> outgoing(static_cast<std::size_t>(ranks.size));
  if (ranks.leader()) {
    for (int p = 0; p < ranks.size; ++p) {
      std::vector<char>& bytes = outgoing[static_cast<std::size_t>(p)];
      for (std::int64_t v = blockStart(count, p, ranks.size); v < blockStart(count, p + 1, ranks.size); ++v) {
        const std::string& name = whole[static_cast<std::size_t>(v)];
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back('\0');
      }
    }
  }
  const std::vector<char> received = exchangeBytes(ranks, outgoing, gStandInTraffic);
  std::vector<std::string> names;
  for (auto at = received.begin(); at != received.end();) {
    // Each name sent has its terminator, so `end + 1` is at most the end of the bytes.
    const auto end = std::find(at, received.end(), '\0');
    names.emplace_back(at, end);
    at = end + 1;
  }
  return names;
}

// The header of the flow, from rank 0 to all.
void shareHeader(const Ranks& ranks, DistributedFlow& flow) {
  broadcastText(ranks, flow.name, gStandInTraffic);
  broadcastText(ranks, flow.aggregation, gStandInTraffic);
  // Packed to go in one broadcast; the order must match the unpacking below. Off rank 0 these
  // values are overwritten.
  double numbers[4] = {flow.base, flow.flownorm, flow.xrange.first, flow.xrange.second};
  std::int64_t counts[2] = {flow.vertexCount, flow.fileArcCount};
  MPI_Bcast(numbers, 4, MPI_DOUBLE, 0, ranks.comm);
  MPI_Bcast(counts, 2, MPI_INT64_T, 0, ranks.comm);
  flow.base = numbers[0];
  flow.flownorm = numbers[1];
  flow.xrange = {numbers[2], numbers[3]};
  flow.vertexCount = counts[0];
  flow.fileArcCount = counts[1];
}

}  // namespace

// Collective: each rank must make the same calls in the same order, though only rank 0 reads the
// path.
DistributedFlow readDistributedFlow(const Ranks& ranks, const std::string& path) {
  DistributedFlow flow;
  std::shared_ptr<Flow> whole;
  int status = 0;
  if (ranks.leader()) {
    // Caught here so that the other ranks learn of the end before rank 0 leaves.
    try {
      whole = txtFlow(path).makeFlow();
    } catch (const RunEnded& end) {
      status = end.status;
    }
  }
  // Must precede any use of `whole`, which is still null on rank 0 if the reading ended the run.
  shareEnd(ranks, status);
  if (ranks.leader()) {
    flow.name = whole->getName();
    flow.aggregation = whole->getAggmethod();
    flow.base = whole->getBase();
    flow.flownorm = whole->getFlownorm();
    flow.xrange = whole->getXrange();
    flow.vertexCount = static_cast<std::int64_t>(whole->getNnum());
    flow.fileArcCount = static_cast<std::int64_t>(whole->getidxin().size());
  }
  shareHeader(ranks, flow);
  // The block bounds need the counts, which the other ranks have only after shareHeader.
  flow.vertexBegin = blockStart(flow.vertexCount, ranks.rank, ranks.size);
  flow.vertexEnd = blockStart(flow.vertexCount, ranks.rank + 1, ranks.size);
  flow.fileArcBegin = blockStart(flow.fileArcCount, ranks.rank, ranks.size);
  const std::vector<std::string> noNames;
  flow.names = scatterNames(ranks, whole ? whole->getVnames() : noNames, flow.vertexCount);
  const std::vector<int> noIndices;
  const std::vector<double> noValues;
  // Heads, tails and values are cut with the same count, so the three entries of an arc land on
  // the same rank at the same position.
  flow.fileHeads = scatterBlocks(ranks, whole ? whole->getidxin() : noIndices, flow.fileArcCount);
  flow.fileTails = scatterBlocks(ranks, whole ? whole->getidxout() : noIndices, flow.fileArcCount);
  flow.fileValues = scatterBlocks(ranks, whole ? whole->getdf() : noValues, flow.fileArcCount);
  // The bytes are handed over once and the tally cleared, so a second reading does not count them
  // again.
  countItemBytes(gStandInTraffic.bytesSent);
  gStandInTraffic = Traffic{};
  return flow;
}

}  // namespace quorin::mpi
