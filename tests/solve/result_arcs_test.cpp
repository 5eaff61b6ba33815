#include <cstddef>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "solve/result_arcs.h"
#include "solve/results.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::preparedFlow;
using testing_support::stdoutOf;

// A triangle a > b by 1, b > c by 1, a > c by 3 (least squares leaves a
// residual of 1/3 on each of its arcs), and d > c by 5, which the
// potentials explain exactly.  Then the pair e > f by 2.
struct Solved {
  std::shared_ptr<Flow> flow;
  Results results;
  std::size_t triangle = 0;  // positions in results.components
  std::size_t pair = 0;
};

Solved solvedTriangleAndPair() {
  Solved solved;
  solved.flow = preparedFlow({"a", "b", "c", "d", "e", "f"}, {0, 1, 0, 3, 4}, {1, 2, 2, 2, 5},
                             {1.0, 1.0, 3.0, 5.0, 2.0});
  stdoutOf([&] { solved.flow->solve(true); });
  solved.results = collectResults(*solved.flow, false);
  const bool pairFirst = solved.results.components.at(0).vertices.at(0) == 4;
  solved.triangle = pairFirst ? 1 : 0;
  solved.pair = pairFirst ? 0 : 1;
  return solved;
}

TEST(CollectArcs, EveryArcOfASmallComponentAsTheSolverSawIt) {
  const Solved solved = solvedTriangleAndPair();
  ASSERT_EQ(solved.results.components.size(), 2U);
  const std::vector<ResultArcs> arcs = collectArcs(*solved.flow, solved.results, {0, 1}, 60, 100);
  ASSERT_EQ(arcs.size(), 2U);
  EXPECT_EQ(arcs[solved.triangle].tail, (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(arcs[solved.triangle].head, (std::vector<int>{0, 1, 0, 3}));
  EXPECT_EQ(arcs[solved.triangle].value, (std::vector<double>{1.0, 1.0, 3.0, 5.0}));
  EXPECT_EQ(arcs[solved.triangle].total, 4U);
  EXPECT_EQ(arcs[solved.triangle].largestValue, 5.0);
  EXPECT_EQ(arcs[solved.pair].tail, std::vector<int>{5});
  EXPECT_EQ(arcs[solved.pair].head, std::vector<int>{4});
  EXPECT_EQ(arcs[solved.pair].largestValue, 2.0);
}

TEST(CollectArcs, LargeComponentsGetNoneAndACapKeepsTheWorstExplained) {
  const Solved solved = solvedTriangleAndPair();
  const std::vector<ResultArcs> small = collectArcs(*solved.flow, solved.results, {0, 1}, 3, 100);
  EXPECT_EQ(small[solved.triangle].total, 0U);  // four vertices: more than 3
  EXPECT_TRUE(small[solved.triangle].value.empty());
  EXPECT_EQ(small[solved.pair].total, 1U);
  // d > c is explained exactly; the three triangle arcs are kept, in arc order.
  const std::vector<ResultArcs> capped = collectArcs(*solved.flow, solved.results, {0, 1}, 60, 3);
  EXPECT_EQ(capped[solved.triangle].total, 4U);
  EXPECT_EQ(capped[solved.triangle].value, (std::vector<double>{1.0, 1.0, 3.0}));
  EXPECT_EQ(capped[solved.triangle].largestValue, 5.0);  // over all arcs, kept or not
}

TEST(CollectArcs, OnlyTheWantedComponents) {
  const Solved solved = solvedTriangleAndPair();
  const std::vector<ResultArcs> arcs = collectArcs(*solved.flow, solved.results, {solved.pair}, 60, 100);
  ASSERT_EQ(arcs.size(), 2U);
  EXPECT_EQ(arcs[solved.triangle].total, 0U);
  EXPECT_EQ(arcs[solved.pair].total, 1U);
}

}  // namespace
}  // namespace quorin
