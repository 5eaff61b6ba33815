// Connected components taken from the spanning forest, and the preparation
// pipeline that builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::endOf;
using testing_support::loadedFlow;
using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

using Components = std::map<int, std::vector<int>>;

// m arcs between random distinct ends among n vertices, appended to heads
// and tails.
void addRandomArcs(std::mt19937& random, int n, int m, std::vector<int>& heads, std::vector<int>& tails) {
  for (int e = 0; e < m; ++e) {
    const int h = static_cast<int>(random() % static_cast<unsigned>(n));
    int t = static_cast<int>(random() % static_cast<unsigned>(n - 1));
    if (t >= h) ++t;
    heads.push_back(h);
    tails.push_back(t);
  }
}

TEST(Components, NumberedInTreeOrderWithIsolatedVertices) {
  // Arcs 0: 0->1, 1: 1->2, 2: 3->4: the highest arc makes {3,4} the first.
  const auto flow = preparedFlow(numberedNames(6), {1, 2, 4}, {0, 1, 3}, {1, 1, 1});
  EXPECT_EQ(flow->getComponents(), (Components{{1, {3, 4}}, {2, {0, 1, 2}}}));
  EXPECT_EQ(flow->getIsolated(), std::vector<int>{5});
  EXPECT_EQ(flow->getIncIdx(), (std::map<int, double>{{1, -1.0}, {2, -1.0}}));
  EXPECT_EQ(stdoutOf([&] { flow->showComponents(); }),
            "  Showing components:\n"
            "    1 -> {3,4}\n"
            "    2 -> {0,1,2}\n"
            "    isolated_vertices: {5}\n\n");
}

TEST(Components, WithoutIsolatedVerticesTheBracesStayEmpty) {
  const auto flow = preparedFlow(numberedNames(2), {1}, {0}, {1});
  EXPECT_EQ(stdoutOf([&] { flow->showComponents(); }),
            "  Showing components:\n"
            "    1 -> {0,1}\n"
            "    isolated_vertices: {}\n\n");
}

TEST(Components, LocalIndexIsTheRankInsideTheComponent) {
  // Component {2,5,7} from arcs 5->2 and 7->5; vertex 4 stays isolated.
  const auto flow = preparedFlow(numberedNames(8), {1, 2, 5, 3}, {0, 5, 7, 6}, {1, 1, 1, 1});
  const std::map<int, int> want{{2, 0}, {5, 1}, {7, 2}, {3, 0}, {6, 1}, {0, 0}, {1, 1}};
  for (const auto& [v, local] : want) EXPECT_EQ(flow->localIndex(v), local) << "vertex " << v;
  EXPECT_EQ(flow->localIndex(4), -1);
  EXPECT_EQ(flow->getIsolated(), std::vector<int>{4});
}

TEST(Components, ArcsOfEachComponentAscending) {
  // Component 1: {2,3} from arcs 4 and 1; component 2: {0,1} from 3, 2, 0.
  const auto flow =
      preparedFlow(numberedNames(4), {1, 3, 0, 1, 2}, {0, 2, 1, 0, 3}, {1, 1, 1, 1, 1});
  EXPECT_EQ(flow->componentArcs(1), (std::vector<int>{1, 4}));
  EXPECT_EQ(flow->componentArcs(2), (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(flow->componentArcs(3).empty());
}

// Without the spanning forest the components must come out exactly as the
// forest numbers them: random flows of many small components, isolated
// vertices and parallel arcs, including arcs listed in descending order.
TEST(Components, WithoutTheForestTheyAreTheSame) {
  std::mt19937 random(99);
  for (int round = 0; round < 40; ++round) {
    const int n = 2 + static_cast<int>(random() % 60);
    const int m = 1 + static_cast<int>(random() % 80);
    std::vector<int> heads;
    std::vector<int> tails;
    addRandomArcs(random, n, m, heads, tails);
    const std::vector<double> values(static_cast<std::size_t>(m), 1.0);
    if (round % 2 == 1) {
      std::reverse(heads.begin(), heads.end());
      std::reverse(tails.begin(), tails.end());
    }
    const auto withForest = loadedFlow(numberedNames(n), heads, tails, values);
    const auto without = loadedFlow(numberedNames(n), heads, tails, values);
    withForest->makeFlow(true);
    without->makeFlow(false);
    ASSERT_EQ(without->getNcomp(), withForest->getNcomp()) << "round " << round;
    EXPECT_EQ(without->getComponents(), withForest->getComponents()) << "round " << round;
    EXPECT_EQ(without->getIsolated(), withForest->getIsolated()) << "round " << round;
    EXPECT_EQ(without->getIncIdx(), withForest->getIncIdx()) << "round " << round;
    EXPECT_TRUE(without->getForest().empty());
    for (int k = 0; k <= withForest->getNcomp() + 1; ++k)
      EXPECT_EQ(without->componentArcs(k), withForest->componentArcs(k)) << "round " << round;
    for (int e = 0; e < m; ++e)
      EXPECT_EQ(without->componentOfChord(e), withForest->componentOfChord(e)) << "round " << round;
    for (int v = 0; v < n; ++v) EXPECT_EQ(without->localIndex(v), withForest->localIndex(v));
  }
}

// The same on flows large enough for the threads to share the passes (tens
// of thousands of vertices and arcs): a giant component among thousands of
// small ones and isolated vertices, each arc list also reversed.
TEST(Components, WithoutTheForestTheyAreTheSameOnLargeFlows) {
  std::mt19937 random(7);
  for (const int n : {40000, 90000}) {
    for (const bool reversed : {false, true}) {
      const int m = n * 3 / 5;
      std::vector<int> heads;
      std::vector<int> tails;
      addRandomArcs(random, n, m, heads, tails);
      if (reversed) {
        std::reverse(heads.begin(), heads.end());
        std::reverse(tails.begin(), tails.end());
      }
      const std::vector<double> values(static_cast<std::size_t>(m), 1.0);
      const auto withForest = loadedFlow(numberedNames(n), heads, tails, values);
      const auto without = loadedFlow(numberedNames(n), heads, tails, values);
      withForest->makeFlow(true);
      without->makeFlow(false);
      ASSERT_GT(withForest->getNcomp(), 1000) << n;
      ASSERT_EQ(without->getNcomp(), withForest->getNcomp()) << n;
      EXPECT_EQ(without->getComponents(), withForest->getComponents()) << n;
      EXPECT_EQ(without->getIsolated(), withForest->getIsolated()) << n;
      EXPECT_EQ(without->incidence().size(), withForest->incidence().size());
      for (int e = 0; e < m; ++e) ASSERT_EQ(without->componentOfChord(e), withForest->componentOfChord(e)) << e;
    }
  }
}

// The incidence lists hold every arc at both ends, each vertex's arcs in
// ascending order, on flows large enough to be built by several threads.
TEST(Components, IncidenceListsAscendingAtEveryVertex) {
  std::mt19937 random(11);
  const int n = 30000;
  const int m = 200000;
  std::vector<int> heads;
  std::vector<int> tails;
  addRandomArcs(random, n, m, heads, tails);
  const auto flow = loadedFlow(numberedNames(n), heads, tails, std::vector<double>(m, 1.0));
  flow->makeFlow(false);
  const auto& start = flow->incidenceStart();
  const auto& incidence = flow->incidence();
  ASSERT_EQ(start.size(), static_cast<std::size_t>(n) + 1);
  ASSERT_EQ(start.back(), 2 * static_cast<std::size_t>(m));
  // Expected lists straight from the arcs, in arc order.
  std::vector<std::vector<std::pair<int, int>>> want(static_cast<std::size_t>(n));
  for (int e = 0; e < m; ++e) {
    want[static_cast<std::size_t>(heads[e])].emplace_back(tails[e], e);
    want[static_cast<std::size_t>(tails[e])].emplace_back(heads[e], e);
  }
  for (int v = 0; v < n; ++v) {
    std::vector<std::pair<int, int>> got;
    for (std::size_t i = start[v]; i < start[v + 1]; ++i) got.emplace_back(incidence[i].neighbour, incidence[i].arc);
    ASSERT_EQ(got, want[static_cast<std::size_t>(v)]) << "vertex " << v;
  }
}

TEST(Preparation, EmptyArcListEndsBeforeAnyStructure) {
  const auto flow = loadedFlow({"a", "b"}, {}, {}, {});
  const auto ended = endOf([&] { flow->makeFlow(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out,
            "  Load error \n  The flow has no arcs: idxin, idxout and flowvalues are empty, so "
            "there is nothing to rank.\n");
  EXPECT_FALSE(flow->getStatus("topology"));
  EXPECT_TRUE(flow->getForest().empty());
  EXPECT_FALSE(flow->isLoaded("make"));
}

TEST(Preparation, UnnamedFlowEndsFirst) {
  Flow flow("");
  const auto ended = endOf([&] { flow.makeFlow(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "\nInput error!  name is nor settled.\n\n");
}

TEST(Preparation, SetsItsFlagsAndPrintsNothing) {
  const auto flow = loadedFlow(numberedNames(3), {1, 2}, {0, 1}, {1, 1});
  EXPECT_EQ(stdoutOf([&] { flow->makeFlow(); }), "");
  EXPECT_TRUE(flow->isLoaded("make"));
  EXPECT_TRUE(flow->getStatus("edges"));
  EXPECT_TRUE(flow->getStatus("topology"));
}

struct PreparationCase {
  const char* method;
  double norm;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
};

void PrintTo(const PreparationCase& c, std::ostream* out) {
  *out << c.method << " with norm " << c.norm;
}

class PreparedValues : public ::testing::TestWithParam<PreparationCase> {};

// Arcs 1->0 with 2 and 6 and 2->1 with 5.
const std::vector<int> kHeads{0, 0, 1};
const std::vector<int> kTails{1, 1, 2};

TEST_P(PreparedValues, NormaliseThenAggregate) {
  const PreparationCase& c = GetParam();
  const auto flow = loadedFlow(numberedNames(3), kHeads, kTails, {2, 6, 5}, c.method);
  flow->setFlownorm(c.norm);
  flow->makeFlow();
  EXPECT_EQ(flow->getidxin(), c.heads);
  EXPECT_EQ(flow->getidxout(), c.tails);
  ASSERT_EQ(flow->getdf().size(), c.values.size());
  for (std::size_t e = 0; e < c.values.size(); ++e) {
    EXPECT_DOUBLE_EQ(flow->getdf()[e], c.values[e]) << "arc " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, PreparedValues,
                         ::testing::Values(
                             // Scaled by the largest value 6 first, then averaged per pair (not
                             // 0.8 and 1, as averaging before scaling would give).
                             PreparationCase{
                                 "average", 1.0, {0, 1}, {1, 2}, {(2.0 / 6 + 1) / 2, 5.0 / 6}},
                             // A sum may exceed the norm.
                             PreparationCase{"sum", 1.0, {0, 1}, {1, 2}, {2.0 / 6 + 1, 5.0 / 6}},
                             PreparationCase{"average", -1.0, {0, 1}, {1, 2}, {4, 5}},
                             // Any other method leaves the arcs as loaded.
                             PreparationCase{"undef", -1.0, kHeads, kTails, {2, 6, 5}},
                             PreparationCase{"avg", 1.0, kHeads, kTails, {2.0 / 6, 1, 5.0 / 6}}));

}  // namespace
}  // namespace quorin
