// Components found across the ranks against quorin's own numbering, for
// random flows of several shapes split over the ranks evenly and unevenly,
// and for every golden flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "distributed_support.h"
#include "flow.h"
#include "mpi/spread/distributed_flow.h"
#include "run_end.h"

namespace quorin::mpi {
namespace {

using namespace testing_support;

// The solver's arcs of quorin's prepared flow, sliced: vertices by `vertexSeed`
// and arcs by `arcSeed` split points (0: even).
DistributedFlow slicedPrepared(const Ranks& ranks, const Flow& flow, unsigned vertexSeed, unsigned arcSeed) {
  // Every rank holds the whole prepared flow and keeps only its own stretch of it, while the
  // counts stay those of the whole. Vertices and arcs are cut independently, so a rank can hold
  // arcs whose ends both belong to other ranks.
  DistributedFlow sliced;
  const auto n = static_cast<std::int64_t>(flow.getNnum());
  const auto m = static_cast<std::int64_t>(flow.getEnum());
  const auto vertexPoints = splitPoints(n, ranks.size, vertexSeed);
  const auto arcPoints = splitPoints(m, ranks.size, arcSeed);
  const auto r = static_cast<std::size_t>(ranks.rank);
  sliced.vertexCount = n;
  sliced.vertexBegin = vertexPoints[r];
  sliced.vertexEnd = vertexPoints[r + 1];
  sliced.solveArcCount = m;
  sliced.solveArcBegin = arcPoints[r];
  sliced.heads = sliceOf(flow.getidxin(), arcPoints[r], arcPoints[r + 1]);
  sliced.tails = sliceOf(flow.getidxout(), arcPoints[r], arcPoints[r + 1]);
  sliced.values = sliceOf(flow.getdf(), arcPoints[r], arcPoints[r + 1]);
  return sliced;
}

// Labels are compared as exact numbers, not up to renumbering, so the ranks must number the
// components as quorin does. The count is checked on every rank, even one that holds few vertices.
void expectQuorinsComponents(const Flow& flow, unsigned vertexSeed, unsigned arcSeed, const std::string& what) {
  const Ranks ranks = worldRanks();
  DistributedFlow sliced = slicedPrepared(ranks, flow, vertexSeed, arcSeed);
  labelComponents(ranks, sliced);
  const std::vector<int> want = componentsByVertex(flow);
  EXPECT_EQ(sliced.component, sliceOf(want, sliced.vertexBegin, sliced.vertexEnd)) << what;
  EXPECT_EQ(sliced.componentCount, static_cast<int>(flow.getComponents().size())) << what;
}

enum class Shape { scattered, paths, oneBig, isolatedMany };

// Draws 1 to 300 vertices and arcs in the given shape. Each rank builds the flow for itself, so
// all must draw from a generator in the same state.
WholeFlow randomFlow(Shape shape, std::mt19937& random) {
  WholeFlow whole;
  whole.n = 1 + static_cast<int>(random() % 300);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  const auto add = [&](int h, int t) {
    // Loops are dropped here, so a shape may end up with fewer arcs than it drew, or none.
    if (h == t) return;
    whole.heads.push_back(h);
    whole.tails.push_back(t);
    whole.values.push_back(1.0 + pick(5));
  };
  switch (shape) {
    case Shape::scattered:  // many small components and parallel arcs
      for (int e = pick(2 * whole.n + 1); e > 0; --e) {
        const int h = pick(whole.n);
        // Heads and tails lie at most 3 apart, which keeps the components local; the last vertex
        // is clamped to itself and so adds nothing.
        add(h, std::min(whole.n - 1, h + pick(4)));
      }
      break;
    case Shape::paths: {  // long paths over a shuffled numbering, in either direction
      std::vector<int> order(static_cast<std::size_t>(whole.n));
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), random);
      for (int i = 1; i < whole.n; ++i)
        if (pick(40) != 0) add(order[static_cast<std::size_t>(i - 1)], order[static_cast<std::size_t>(i)]);
      break;
    }
    case Shape::oneBig:
      for (int e = pick(4 * whole.n + 1); e > 0; --e) add(pick(whole.n), pick(whole.n));
      break;
    case Shape::isolatedMany:
      // At most n / 10 + 1 arcs, so most vertices of a larger flow touch none and are components
      // of their own.
      for (int e = pick(whole.n / 10 + 2); e > 0; --e) add(pick(whole.n), pick(whole.n));
      break;
  }
  // Gives an arcless flow one arc; a single vertex cannot have one, and the caller skips that
  // flow.
  if (whole.heads.empty() && whole.n > 1) add(0, whole.n - 1);
  return whole;
}

TEST(DistributedComponents, RandomFlowsOfEveryShape) {
  std::mt19937 random(16);
  for (const Shape shape : {Shape::scattered, Shape::paths, Shape::oneBig, Shape::isolatedMany}) {
    for (int round = 0; round < 25; ++round) {
      const WholeFlow whole = randomFlow(shape, random);
      if (whole.heads.empty()) continue;
      const auto flow = preparedByQuorin(whole);
      const unsigned seed = static_cast<unsigned>(round);
      // The two seeds differ so that the cuts vary separately: round 0 splits both evenly, round 5
      // only the arcs (35 % 5 = 0), round 3 neither (21 % 5 = 1).
      expectQuorinsComponents(*flow, seed, seed * 7 % 5, "shape " + std::to_string(static_cast<int>(shape)) +
                                                            " round " + std::to_string(round));
    }
  }
}

// A path numbered so that each round of hooking can join only neighbours:
// the rounds must still settle (and quickly enough for a test).
TEST(DistributedComponents, LongAlternatingPath) {
  WholeFlow whole;
  whole.n = 20000;
  for (int i = 1; i < whole.n; ++i) {
    // The path runs 0, 19999, 1, 19998, ... and ends at 10000; b is the a of the step before, so
    // all vertices form one component.
    const int a = i % 2 == 0 ? i / 2 : whole.n - 1 - i / 2;
    const int b = (i - 1) % 2 == 0 ? (i - 1) / 2 : whole.n - 1 - (i - 1) / 2;
    whole.heads.push_back(a);
    whole.tails.push_back(b);
    whole.values.push_back(1.0);
  }
  expectQuorinsComponents(*preparedByQuorin(whole), 0, 0, "alternating path");
}

TEST(DistributedComponents, GoldenFlows) {
  int compared = 0;
  for (const std::string& file : goldenFlowFiles()) {
    std::shared_ptr<Flow> flow;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      flow = txtFlow(file).makeFlow();
      flow->makeFlow(false);
    } catch (const RunEnded&) {
      // The flow may already be assigned when its preparation ends the run; without the reset it
      // would be compared half prepared.
      flow.reset();  // a flow quorin refuses: nothing to compare
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (!flow) continue;
    ++compared;
    expectQuorinsComponents(*flow, 0, 0, file);
    expectQuorinsComponents(*flow, 3, 5, file + " uneven");
  }
  // Keeps the test from passing because quorin refused nearly every file.
  EXPECT_GT(compared, 20);
}

}  // namespace
}  // namespace quorin::mpi
