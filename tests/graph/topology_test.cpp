// Adjacency, name lookups and flow differences of a flow's arc list.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::endOf;
using testing_support::loadedFlow;
using testing_support::numberedNames;

using Lists = std::vector<std::vector<int>>;

// Arguments after the names are heads, then tails, then values, so arc 1 is 2->0 with value 2. The
// lists have one entry more than there are vertices: four vertices give five lists, and the fifth
// stays empty, as does that of the isolated vertex 3.
TEST(Topology, ListsFollowArcOrderWithOneSpareEntry) {
  // Arcs 0: 0->1, 1: 2->0, 2: 1->2; vertex 3 has no arcs.
  const auto flow = loadedFlow({"a", "b", "c", "d"}, {1, 0, 2}, {0, 2, 1}, {1.0, 2.0, 4.0});
  flow->setTopology();
  EXPECT_EQ(flow->getOutAdj(), (Lists{{1}, {2}, {0}, {}, {}}));
  EXPECT_EQ(flow->getInAdj(), (Lists{{2}, {0}, {1}, {}, {}}));
  // Per arc: the tail joins the head's list, then the head joins the tail's.
  EXPECT_EQ(flow->getAdj(), (Lists{{1, 2}, {0, 2}, {0, 1}, {}, {}}));
  EXPECT_EQ(flow->getIdxToName().toStrings(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(flow->getNameToIdx(),
            (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}));
  // A vertex's difference is its inflow minus its outflow. Vertex 1 receives 1 over arc 0 and
  // sends 4 over arc 2, which gives -3.
  const std::vector<double>& diff = flow->getFlowDiff();
  EXPECT_DOUBLE_EQ(diff[0], 2.0 - 1.0);
  EXPECT_DOUBLE_EQ(diff[1], 1.0 - 4.0);
  EXPECT_DOUBLE_EQ(diff[2], 4.0 - 2.0);
  EXPECT_EQ(diff[3], 0.0);  // untouched vertex
  EXPECT_TRUE(flow->getStatus("topology"));
}

// Two arcs 0->1 are kept apart in the lists, so a neighbour occurs once per arc, while their
// values 1 and 2 sum to 3 at the head and -3 at the tail.
TEST(Topology, ParallelArcsRepeatEntriesAndAddUp) {
  const auto flow = loadedFlow(numberedNames(2), {1, 1}, {0, 0}, {1.0, 2.0});
  flow->setTopology();
  EXPECT_EQ(flow->getOutAdj()[0], (std::vector<int>{1, 1}));
  EXPECT_EQ(flow->getInAdj()[1], (std::vector<int>{0, 0}));
  EXPECT_EQ(flow->getAdj()[0], (std::vector<int>{1, 1}));
  EXPECT_EQ(flow->getAdj()[1], (std::vector<int>{0, 0}));
  EXPECT_DOUBLE_EQ(flow->getFlowDiff()[1], 3.0);
  EXPECT_DOUBLE_EQ(flow->getFlowDiff()[0], -3.0);
}

TEST(Topology, OppositeArcsCancelAndListEachOtherTwice) {
  const auto flow = loadedFlow(numberedNames(2), {1, 0}, {0, 1}, {2.0, 2.0});
  flow->setTopology();
  EXPECT_EQ(flow->getFlowDiff()[0], 0.0);
  EXPECT_EQ(flow->getFlowDiff()[1], 0.0);
  EXPECT_EQ(flow->getAdj()[0], (std::vector<int>{1, 1}));
  EXPECT_EQ(flow->getAdj()[1], (std::vector<int>{0, 0}));
}

TEST(Topology, FlowDifferencesAccumulateOverCalls) {
  const auto flow = loadedFlow(numberedNames(2), {1}, {0}, {1.5});
  flow->setTopology();
  flow->setTopology();
  EXPECT_DOUBLE_EQ(flow->getFlowDiff()[1], 3.0);
  EXPECT_DOUBLE_EQ(flow->getFlowDiff()[0], -3.0);
  EXPECT_EQ(flow->getAdj()[0], (std::vector<int>{1}));  // lists are rebuilt
}

// Both directions are filled in vertex order, so the later "x" overwrites 0 with 2 in the name
// map. The index-to-name side still holds "x" at 0, hence the two are not inverses when names
// repeat.
TEST(Topology, RepeatedNameKeepsTheLaterVertex) {
  const auto flow = loadedFlow({"a", "b", "c"}, {1}, {0}, {1.0});
  flow->setVnames({"x", "y", "x"});
  flow->setTopology();
  EXPECT_EQ(flow->getNameToIdx(), (std::map<std::string, int>{{"x", 2}, {"y", 1}}));
  EXPECT_EQ(flow->getIdxToName().at(0), "x");
}

// Gives access to the status flags a caller cannot otherwise combine.
class FlaggedFlow : public Flow {
 public:
  using Flow::Flow;
  // Writes the inherited flag directly, so a test can set "join" without joining any edges.
  void setFlag(const std::string& flag, bool value) { status_[flag] = value; }
};

TEST(TopologyErrors, MissingArcsEndTheRun) {
  Flow flow("F");
  const auto ended = endOf([&] { flow.setTopology(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "\n   Input Error! Edges are not loaded.\n");
  // The flag must stay unset when the run ends early, or later steps would take the lists as
  // built.
  EXPECT_FALSE(flow.getStatus("topology"));
}

TEST(TopologyErrors, AfterAJoinSuggestsReloading) {
  FlaggedFlow flow("F");
  flow.setFlag("join", true);
  const auto ended = endOf([&] { flow.setTopology(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out,
            "\n   Input Error! Edges are not loaded.\n"
            "   May be you should reload edgelist after \"joinEdges()\".\n\n");
}

// The argument holds arc numbers, in any order. Arc 1 gives 1:{2} and 2:{1}, arc 0 adds 0:{1} and
// extends 1 to {0,2}, and the parallel arc 2 changes nothing. Vertex 3 gets no key at all, not an
// empty set.
TEST(SpanningTreeNeighbours, SetsOfBothEndsOfTheListedArcs) {
  // Arcs 0: 0->1, 1: 1->2, 2: 0->1 (parallel), 3: 2->3; arc 3 is not asked.
  const auto flow = loadedFlow(numberedNames(4), {1, 2, 1, 3}, {0, 1, 0, 2}, {1, 1, 1, 1});
  EXPECT_EQ(flow->getSTneighbors({1, 0, 2}),
            (std::map<int, std::set<int>>{{0, {1}}, {1, {0, 2}}, {2, {1}}}));
  EXPECT_TRUE(flow->getSTneighbors({}).empty());
}

}  // namespace
}  // namespace quorin
