// The solver's arcs made across the ranks against quorin's preparation of
// the same flow: parallel and reversed arcs spread over several ranks, sums
// whose value depends on the order of the terms, and every aggregation.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "distributed_support.h"
#include "mpi/spread/distributed_flow.h"

namespace quorin::mpi {
namespace {

using namespace testing_support;

void expectQuorinsArcs(const WholeFlow& whole, unsigned vertexSeed, unsigned arcSeed, const std::string& what) {
  const Ranks ranks = worldRanks();
  const auto flow = preparedByQuorin(whole);
  DistributedFlow sliced = fileSlice(ranks, whole, vertexSeed, arcSeed);
  aggregateArcs(ranks, sliced);
  const std::int64_t begin = sliced.solveArcBegin;
  const std::int64_t end = begin + static_cast<std::int64_t>(sliced.heads.size());
  ASSERT_EQ(sliced.solveArcCount, static_cast<std::int64_t>(flow->getEnum())) << what;
  ASSERT_LE(end, sliced.solveArcCount) << what;
  EXPECT_EQ(sliced.heads, sliceOf(flow->getidxin(), begin, end)) << what;
  EXPECT_EQ(sliced.tails, sliceOf(flow->getidxout(), begin, end)) << what;
  // Bit for bit: the sums must come out of the same additions in the same order.
  EXPECT_EQ(sliced.values, sliceOf(flow->getdf(), begin, end)) << what;
  std::int64_t held = end - begin;
  std::int64_t total = 0;
  MPI_Allreduce(&held, &total, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  EXPECT_EQ(total, sliced.solveArcCount) << what;
}

// In file order 0.5 + 1e16 - 1e16 is 0 (the 0.5 is lost); in the reverse
// order it is 0.5.  The three arcs of the pair, one reversed, lie on
// different ranks.
TEST(DistributedAggregation, SumsInFileOrderBitForBit) {
  for (const std::string method : {"sum", "average"}) {
    WholeFlow whole;
    whole.n = 4;
    whole.heads = {0, 2, 3, 0, 1};
    whole.tails = {1, 3, 2, 1, 0};
    whole.values = {0.5, 0.1, 0.2, 1e16, 1e16};
    whole.aggregation = method;
    expectQuorinsArcs(whole, 0, 0, method);
    for (unsigned seed = 1; seed < 6; ++seed) expectQuorinsArcs(whole, seed, seed + 3, method);
  }
}

TEST(DistributedAggregation, RandomFlowsWithParallelArcs) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-5.0, 5.0);
  for (const std::string method : {"sum", "average", "undef"}) {
    for (int round = 0; round < 20; ++round) {
      WholeFlow whole;
      whole.n = 2 + static_cast<int>(random() % 40);
      whole.aggregation = method;
      const int arcs = 1 + static_cast<int>(random() % 200);
      for (int e = 0; e < arcs; ++e) {
        const int h = static_cast<int>(random() % static_cast<unsigned>(whole.n));
        int t = static_cast<int>(random() % static_cast<unsigned>(whole.n - 1));
        if (t >= h) ++t;
        whole.heads.push_back(h);
        whole.tails.push_back(t);
        whole.values.push_back(value(random) * (round % 3 == 0 ? 1e12 : 1.0));
      }
      const auto seed = static_cast<unsigned>(round);
      expectQuorinsArcs(whole, seed, seed * 3 % 7, method + " round " + std::to_string(round));
    }
  }
}

}  // namespace
}  // namespace quorin::mpi
