// Slices of a whole flow as the ranks of a run would hold them, and quorin's
// own preparation of the same flow for comparison.  Every rank builds the
// same whole flow (same seed), then keeps its slice.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "flow.h"
#include "mpi/comm/block_exchange.h"
#include "mpi/spread/distributed_flow.h"

namespace quorin::mpi::testing_support {

inline Ranks worldRanks() {
  Ranks ranks;
  MPI_Comm_rank(ranks.comm, &ranks.rank);
  MPI_Comm_size(ranks.comm, &ranks.size);
  return ranks;
}

struct WholeFlow {
  int n = 0;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  std::string aggregation = "undef";
};

// Split points of [0, count) over the ranks: even, or random (some slices
// may be empty) from `seed`, the same on every rank.
inline std::vector<std::int64_t> splitPoints(std::int64_t count, int size, unsigned seed) {
  std::vector<std::int64_t> points(static_cast<std::size_t>(size) + 1);
  std::mt19937 random(seed);
  for (int r = 0; r <= size; ++r)
    points[static_cast<std::size_t>(r)] = seed == 0 ? evenBlockStart(count, r, size)
                                                    : static_cast<std::int64_t>(random() % static_cast<unsigned>(count + 1));
  std::sort(points.begin(), points.end());
  points.front() = 0;
  points.back() = count;
  return points;
}

template <typename T>
std::vector<T> sliceOf(const std::vector<T>& whole, std::int64_t begin, std::int64_t end) {
  return std::vector<T>(whole.begin() + begin, whole.begin() + end);
}

// This rank's part of `whole` as read from a file: vertex and file arc
// blocks from split points by `vertexSeed` and `arcSeed` (0: even).
inline DistributedFlow fileSlice(const Ranks& ranks, const WholeFlow& whole, unsigned vertexSeed,
                                 unsigned arcSeed) {
  DistributedFlow sliced;
  const auto m = static_cast<std::int64_t>(whole.heads.size());
  const auto vertexPoints = splitPoints(whole.n, ranks.size, vertexSeed);
  const auto arcPoints = splitPoints(m, ranks.size, arcSeed);
  const auto r = static_cast<std::size_t>(ranks.rank);
  sliced.aggregation = whole.aggregation;
  sliced.vertexCount = whole.n;
  sliced.vertexBegin = vertexPoints[r];
  sliced.vertexEnd = vertexPoints[r + 1];
  sliced.fileArcCount = m;
  sliced.fileArcBegin = arcPoints[r];
  sliced.fileHeads = sliceOf(whole.heads, arcPoints[r], arcPoints[r + 1]);
  sliced.fileTails = sliceOf(whole.tails, arcPoints[r], arcPoints[r + 1]);
  sliced.fileValues = sliceOf(whole.values, arcPoints[r], arcPoints[r + 1]);
  return sliced;
}

// The flow files of the golden cases (named *.flow or flow.txt), sorted.
inline std::vector<std::string> goldenFlowFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(QUORIN_GOLDEN_CASES))
    for (const auto& file : std::filesystem::directory_iterator(entry.path()))
      if (file.path().extension() == ".flow" || file.path().filename() == "flow.txt")
        files.push_back(file.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// quorin's flow, prepared as its normal-mode run prepares it.
inline std::shared_ptr<Flow> preparedByQuorin(const WholeFlow& whole) {
  std::vector<std::string> names;
  for (int i = 0; i < whole.n; ++i) names.push_back(std::to_string(i));
  auto flow = std::make_shared<Flow>("test");
  flow->loadEdges(std::move(names), whole.heads, whole.tails, whole.values);
  flow->setAggmethod(whole.aggregation);
  flow->makeFlow(false);
  return flow;
}

// Component number of every vertex as quorin gives it (0: isolated).
inline std::vector<int> componentsByVertex(const Flow& flow) {
  std::vector<int> component(flow.getNnum(), 0);
  for (const auto& [k, vertices] : flow.getComponents())
    for (const int v : vertices) component[static_cast<std::size_t>(v)] = k;
  return component;
}

}  // namespace quorin::mpi::testing_support
