/*
 * Drives Flow through loading, reloading, joining, attributes and printing, mostly on graphs of
 * two or three vertices. Arcs are passed as parallel lists, heads before tails, so entry i of each
 * list describes arc i. Calls expected to fail run inside endOf, which hands back the exit status
 * and the printed text, so the flow can still be inspected afterwards. Loading sets the edges
 * flag, joining onto existing arcs sets join, and reloading clears join again.
 */
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

// Exposes the members that later preparation steps fill.
class FilledFlow : public Flow {
 public:
  using Flow::Flow;
  // Replaces the whole map instead of merging, so a name left out has no entry afterwards.
  void setNameToIdx(std::map<std::string, int> map) { nameToIdx_ = std::move(map); }
  void setIncIdx(std::map<int, double> map) { incIdx_ = std::move(map); }
};

using testing_support::endOf;
using testing_support::Ended;

// Heads come before tails, so {1}, {0} means the single arc 0 -> 1.
std::shared_ptr<Flow> namedFlow(const std::string& name, std::vector<std::string> names,
                                std::vector<int> heads, std::vector<int> tails,
                                std::vector<double> values) {
  auto flow = std::make_shared<Flow>(name);
  flow->loadEdges(std::move(names), std::move(heads), std::move(tails), std::move(values));
  return flow;
}

TEST(FlowLoad, LoadsChecksAndSetsTheEdgesFlag) {
  Flow flow("F");
  EXPECT_FALSE(flow.getStatus("edges"));
  // Read entry by entry, the arcs are 1 -> 0 with 1.5 and 1 -> 2 with -2.0.
  flow.loadEdges({"a", "b", "c"}, {0, 2}, {1, 1}, {1.5, -2.0});
  EXPECT_TRUE(flow.getStatus("edges"));
  EXPECT_EQ(flow.getNnum(), 3u);
  EXPECT_EQ(flow.getEnum(), 2u);
  EXPECT_EQ(flow.getdf_source(), (std::vector<double>{1.5, -2.0}));
  EXPECT_EQ(flow.getName(), "F");
}

TEST(FlowLoad, FailedCheckEndsBeforeTheFlagIsSet) {
  Flow flow("F");
  const Ended ended = endOf([&] { flow.loadEdges({"a", "b"}, {1}, {1}, {1.0}); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "  Loops are not allowed.\n  1 -> 1\n");
  EXPECT_FALSE(flow.getStatus("edges"));
}

TEST(FlowLoad, FromEdgelistTakesOnlyVerticesAndArcs) {
  auto list = std::make_shared<Edgelist>("L");
  list->addNodes({"a", "b"});
  list->idxin(std::vector<int>{1});
  list->idxout(std::vector<int>{0});
  list->df(std::vector<double>{4.0});
  // Both settings differ from a flow's own "undef" and 2.0, so copying either from the list would
  // show below.
  list->setAggmethod("sum");
  list->setBase(10.0);
  Flow flow("F");
  flow.loadEdges(list);
  EXPECT_EQ(flow.getVnames(), list->getVnames());
  EXPECT_EQ(flow.getidxin(), std::vector<int>{1});
  EXPECT_EQ(flow.getdf(), std::vector<double>{4.0});
  EXPECT_EQ(flow.getAggmethod(), "undef");
  EXPECT_EQ(flow.getBase(), 2.0);
  EXPECT_EQ(flow.getName(), "F");
  EXPECT_TRUE(flow.getStatus("edges"));
}

TEST(FlowReload, KeepsListsAndClearsJoin) {
  auto flow = namedFlow("A", {"a", "b"}, {1}, {0}, {1.0});
  flow->joinEdges(namedFlow("B", {"a", "b"}, {0}, {1}, {2.0}));
  ASSERT_TRUE(flow->getStatus("join"));
  // Each single-value call appends one entry. All three are needed before the reload to keep the
  // lists parallel; together they add arc 2, 1 -> 0 with 7.0.
  flow->df(7.0);
  flow->idxin(0);
  flow->idxout(1);
  flow->reloadEdges();
  EXPECT_EQ(flow->getidxin(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(flow->getEnum(), 3u);
  EXPECT_EQ(flow->getdf_source(), (std::vector<double>{1.0, 2.0, 7.0}));
  EXPECT_FALSE(flow->getStatus("join"));
  EXPECT_TRUE(flow->getStatus("edges"));
}

TEST(FlowReload, RechecksTheList) {
  auto flow = namedFlow("A", {"a", "b"}, {1}, {0}, {1.0});
  // Two vertices allow only indices 0 and 1. Appending 5 passes unnoticed until reloadEdges checks
  // the list; the reported position counts from 0.
  flow->idxin(5);
  flow->idxout(0);
  flow->df(1.0);
  const Ended ended = endOf([&] { flow->reloadEdges(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out,
            " \nInput error. Index to big! Should be less then 2\n"
            "   idx_in = 5 at position 1.\n\n");
}

TEST(FlowJoin, IntoFlowWithoutArcsLoadsAndKeepsTheName) {
  auto flow = std::make_shared<Flow>("A");
  // The receiver has no arcs, so the join acts as a plain load: no combined name and no join flag.
  flow->joinEdges(namedFlow("B", {"x", "y"}, {0}, {1}, {3.0}));
  EXPECT_EQ(flow->getName(), "A");
  EXPECT_EQ(flow->getVnames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(flow->getidxin(), std::vector<int>{0});
  EXPECT_TRUE(flow->getStatus("edges"));
  EXPECT_FALSE(flow->getStatus("join"));
}

TEST(FlowJoin, AppendsArcsAndRenamesBothNames) {
  auto flow = namedFlow("A", {"a", "b", "c"}, {1}, {0}, {1.0});
  // The other flow's arcs 0 and 1 become arcs 1 and 2 here, behind the existing one.
  flow->joinEdges(namedFlow("B", {"a", "b", "c"}, {2, 0}, {1, 2}, {2.0, 3.0}));
  EXPECT_EQ(flow->getName(), "A+B");
  EXPECT_EQ(flow->getidxin(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(flow->getidxout(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(flow->getdf_source(), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(flow->getEnum(), 3u);
  EXPECT_TRUE(flow->getStatus("join"));
  // The header prints the second name; its first 22 characters end at the closing bracket.
  testing::internal::CaptureStdout();
  flow->showEdges(false, 10);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 22), "  Showing edges: (A+B)");
}

TEST(FlowJoin, DifferentVertexListsEnd) {
  // The first list has the right length but a wrong name, the second the right names plus one
  // more, so neither a length check nor a prefix check alone would do.
  for (const auto& otherNames :
       {std::vector<std::string>{"a", "c"}, std::vector<std::string>{"a", "b", "c"}}) {
    auto flow = namedFlow("A", {"a", "b"}, {1}, {0}, {1.0});
    auto other = namedFlow("B", otherNames, {1}, {0}, {1.0});
    const Ended ended = endOf([&] { flow->joinEdges(other); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, " Vertex names error!\n \nA: a,b\nB: " + sjoin(otherNames, ',') +
                             "\n\n");
    // The vertex check comes before any append, so the original arc is still the only one.
    EXPECT_EQ(flow->getEnum(), 1u);
  }
}

TEST(FlowAttr, RepeatedNamesKeepInsertionOrder) {
  Flow flow("F");
  flow.addAttr("k", "1");
  flow.addAttr("a", "x");
  flow.addAttr("k", "2");
  const auto attrs = flow.getAttr();
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const Entries want = {{"a", "x"}, {"k", "1"}, {"k", "2"}};
  EXPECT_EQ(Entries(attrs.begin(), attrs.end()), want);
}

TEST(FlowPrint, VerticesWithTheirIndices) {
  FilledFlow flow("F");
  flow.loadEdges({"a", "b", "c"}, {1}, {0}, {1.0});
  // Without an entry, b prints index 0, the same as a.
  flow.setNameToIdx({{"a", 0}, {"c", 2}});
  testing::internal::CaptureStdout();
  flow.printVertices();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.a, 0.b, 2.c, \n");
  // Printing must not add the missing b, as operator[] on a std::map would.
  EXPECT_EQ(flow.getNameToIdx().size(), 2u);
}

TEST(FlowPrint, InconsistencyRightAligned) {
  FilledFlow flow("F");
  testing::internal::CaptureStdout();
  flow.showInconsistency();
  // The map sorts its keys, so 1 prints before 2. Keys are padded to eight characters, and the
  // nine-digit key is printed whole instead of being cut.
  flow.setIncIdx({{2, -1.0}, {1, 2.5}, {123456789, 1.0 / 3.0}});
  flow.showInconsistency();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    inc::\n"
            "    inc::\n"
            "       1 -> 2.5\n"
            "       2 -> -1\n"
            "123456789 -> 0.333333\n");
}

}  // namespace
}  // namespace quorin
