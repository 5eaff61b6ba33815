#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::endOf;
using testing_support::Ended;
using testing_support::loadedFlow;
using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

// A loaded flow whose potentials are set directly, so that the arc and pair
// tests can be fed exact potential differences.
class PotentialFlow : public Flow {
 public:
  PotentialFlow(std::vector<int> heads, std::vector<int> tails, std::vector<double> values,
                std::vector<double> potentials)
      : Flow("test") {
    loadEdges(numberedNames(static_cast<int>(potentials.size())), std::move(heads),
              std::move(tails), std::move(values));
    X_ = std::move(potentials);
  }
};

// ------------------------------------------------------------ transitivity

struct TransitivityCase {
  const char* label;
  Cycle cycle;
  bool transitive;
};

const std::vector<TransitivityCase> kTransitivityCases = {
    {"one block along, one against", {{0, true}, {1, false}}, true},
    {"all along: a directed cycle", {{0, true}, {1, true}, {2, true}}, false},
    {"alternating four times", {{0, true}, {1, false}, {2, true}, {3, false}}, false},
    {"against block inside the walk", {{0, true}, {1, false}, {2, false}, {3, true}}, true},
    {"leading against flag is ignored", {{5, false}, {2, true}, {7, false}}, true},
    {"empty cycle", {}, false},
    {"only against", {{0, false}, {1, false}}, false},
};

TEST(IsCycleTransitive, JudgesTheRunsOfDirections) {
  for (const TransitivityCase& c : kTransitivityCases) {
    EXPECT_EQ(Flow::isCycleTransitive(c.cycle), c.transitive) << c.label;
  }
}

const std::string kTransitivityHeader = "# testing flow transitivity --------------- \n";
const std::string kTransitivityFooter = "# end of testing flow transitivity ----------\n \n";

struct VerdictCase {
  const char* label;
  int vertices;
  std::vector<int> heads;
  std::vector<int> tails;
  std::string verdict;
};

const std::vector<VerdictCase> kVerdictCases = {
    {"forest without chords", 4, {1, 2, 3}, {0, 0, 2}, "OK!\n"},
    {"triangle 0->1, 1->2, 0->2", 3, {1, 2, 2}, {0, 1, 0}, "OK!\n"},
    {"directed triangle", 3, {1, 2, 0}, {0, 1, 2}, "  Flow is not transitive. \n"},
    // Component 1 (grown from the highest arc) is a transitive triangle,
    // component 2 a directed one: every component is examined.
    {"directed cycle in the second component", 6, {1, 2, 0, 4, 5, 5}, {0, 1, 2, 3, 4, 3},
     "  Flow is not transitive. \n"},
};

TEST(TestTransitivity, PrintsTheVerdictBetweenItsFramingLines) {
  for (const VerdictCase& c : kVerdictCases) {
    const std::vector<double> values(c.heads.size(), 1.0);
    auto flow = preparedFlow(numberedNames(c.vertices), c.heads, c.tails, values);
    EXPECT_EQ(stdoutOf([&] { flow->testTransitivity(); }),
              kTransitivityHeader + c.verdict + kTransitivityFooter)
        << c.label;
  }
}

TEST(TestTransitivity, ZeroFlowValuePasses) {
  auto flow = preparedFlow(numberedNames(3), {1, 2}, {0, 1}, {0.0, 1.0});
  EXPECT_EQ(stdoutOf([&] { flow->testTransitivity(); }),
            kTransitivityHeader + "OK!\n" + kTransitivityFooter);
}

// A negative value prefers the arc's tail: the walk counts the arc as passed
// the other way.  Nothing ends the run and the arc list is not printed.
TEST(TestTransitivity, NegativeValuesPreferTheTail) {
  // Directed triangle 0->1->2->0 whose closing arc prefers vertex 2: 1>0, 2>1, 2>0.
  auto ordered = preparedFlow(numberedNames(3), {1, 2, 0}, {0, 1, 2}, {1.0, 1.0, -1.0});
  EXPECT_EQ(stdoutOf([&] { ordered->testTransitivity(); }),
            kTransitivityHeader + "OK!\n" + kTransitivityFooter);
  // Transitive triangle 0->1, 1->2, 0->2 whose last arc prefers vertex 0: 1>0, 2>1, 0>2.
  auto cyclic = preparedFlow(numberedNames(3), {1, 2, 2}, {0, 1, 0}, {1.0, 1.0, -1.0});
  EXPECT_EQ(stdoutOf([&] { cyclic->testTransitivity(); }),
            kTransitivityHeader + "  Flow is not transitive. \n" + kTransitivityFooter);
}

// Aggregation stores arcs from the higher- to the lower-numbered vertex; the
// verdict is that of the flow as given.
TEST(TestTransitivity, AggregatedArcsAgainstTheirIndexOrder) {
  // b>a, a>c, b>c: transitive.  After "sum" the arc a-b runs from b to a with
  // a negative value and is the chord; its walk passes it along, then the
  // tree arcs against and along.  Flipped, the chord comes first against.
  auto flow = preparedFlow({"a", "b", "c"}, {1, 0, 1}, {0, 2, 2}, {1.0, 2.0, 3.0}, "sum");
  ASSERT_EQ(flow->getdf(), (std::vector<double>{-1.0, 2.0, 3.0}));
  ASSERT_EQ(flow->getChords().at(1), std::vector<int>{0});
  EXPECT_EQ(stdoutOf([&] { flow->testTransitivity(); }),
            kTransitivityHeader + "OK!\n" + kTransitivityFooter);
  // c>b instead of b>c closes a preference cycle.
  auto cyclic = preparedFlow({"a", "b", "c"}, {1, 0, 2}, {0, 2, 1}, {1.0, 2.0, 3.0}, "sum");
  EXPECT_EQ(stdoutOf([&] { cyclic->testTransitivity(); }),
            kTransitivityHeader + "  Flow is not transitive. \n" + kTransitivityFooter);
}

// An arc of value 0 states indifference: a cycle is transitive when some
// direction of its zero arcs makes it two blocks, so neither the stored
// direction of a zero arc nor where the walk starts can change the verdict.
TEST(TestTransitivity, ZeroArcsMayPointEitherWay) {
  struct Case {
    const char* label;
    int vertices;
    std::vector<int> heads;
    std::vector<int> tails;
    std::vector<double> values;
    bool transitive;
  };
  const Case cases[] = {
      // 1>0, 2>1 and 0 ~ 2, in both stored directions of the zero arc.
      {"path closed by a zero arc", 3, {1, 2, 2}, {0, 1, 0}, {1, 1, 0}, true},
      {"the zero arc stored the other way", 3, {1, 2, 0}, {0, 1, 2}, {1, 1, 0}, true},
      {"the zero arc as the chord", 3, {2, 1, 2}, {0, 0, 1}, {0, 1, 1}, true},
      {"a triangle of zeros", 3, {1, 2, 2}, {0, 1, 0}, {0, 0, 0}, true},
      // Walk 0->1 with, 1-2 against, 2->3 with, then the zero arc 3-0: the
      // zero arc joins the first block.
      {"three fixed blocks and a zero arc", 4, {1, 1, 3, 3}, {0, 2, 2, 0}, {1, 1, 1, 0}, true},
      // Four fixed blocks: no direction of the zero arc joins them into two.
      {"four fixed blocks and a zero arc", 5, {1, 1, 3, 3, 4}, {0, 2, 2, 4, 0},
       {1, 1, 1, 1, 0}, false},
      {"four fixed blocks", 4, {1, 1, 3, 3}, {0, 2, 2, 0}, {1, 1, 1, 1}, false},
      {"a directed triangle", 3, {1, 2, 0}, {0, 1, 2}, {1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    auto flow = preparedFlow(numberedNames(c.vertices), c.heads, c.tails, c.values);
    EXPECT_EQ(stdoutOf([&] { flow->testTransitivity(); }),
              kTransitivityHeader + (c.transitive ? "OK!\n" : "  Flow is not transitive. \n") +
                  kTransitivityFooter)
        << c.label;
  }
}

TEST(TestTransitivity, UnpreparedFlowEnds) {
  auto flow = loadedFlow(numberedNames(2), {1}, {0}, {1.0});
  const Ended ended = endOf([&] { flow->testTransitivity(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "\n Run Flow::makeFlow() first. After you may test  transitivity.\n\n");
}

// ----------------------------------------------------------- rank reversal

const std::string kRankHeader = "# testing rank reversality ------------ \n";
const std::string kRankFooter = "# end of testing rank reversality --------- \n\n";

TEST(TestRankReversal, NoReversalText) {
  const PotentialFlow flow({1, 2}, {0, 1}, {1.0, 2.0}, {0.0, 1.0, 3.0});
  EXPECT_EQ(stdoutOf([&] { flow.testRankReversal(); }),
            kRankHeader + "  Rank reversal is not present.\n" + kRankFooter);
}

// Arc 0: zero difference; arc 1: zero flow; arc 2: negative flow against a
// positive difference; arc 3: difference 0.25 - 0.75 against flow 2; arc 4 agrees.
TEST(TestRankReversal, ListsOppositeSignsOnlyWithTheirColumns) {
  const PotentialFlow flow({1, 2, 2, 3, 4}, {0, 0, 1, 4, 3}, {5.0, 0.0, -3.0, 2.0, 1.0},
                           {0.0, 0.0, 1.0, 0.25, 0.75});
  EXPECT_EQ(stdoutOf([&] { flow.testRankReversal(); }),
            kRankHeader +
                "  Rank reversal is present on arcs: {2,3}\n"
                "  arc ->    Xdiff    Flow value \n"
                "    2 ->        1            -3\n"
                "    3 ->     -0.5             2\n" +
                kRankFooter);
}

TEST(TestRankReversal, ZeroDifferenceOrZeroFlowNeverCounts) {
  const PotentialFlow flow({1, 1, 2}, {0, 0, 1}, {-4.0, 4.0, 0.0}, {0.5, 0.5, -2.0});
  EXPECT_EQ(stdoutOf([&] { flow.testRankReversal(); }),
            kRankHeader + "  Rank reversal is not present.\n" + kRankFooter);
}

// ---------------------------------------------------------------------- COP

const std::string kCopHeader = "# testing COP ---------------------------\n\n";
const std::string kCopFooter = "\n# end of testing COP ---------------------------\n\n";

// Arcs 0 and 1: flow values 1 and 2, potential differences 0.5 and 0.25.
TEST(TestCOP, ReportsOnlyThePairWithTheSmallerFlowFirst) {
  const PotentialFlow flow({1, 2}, {0, 0}, {1.0, 2.0}, {0.0, 0.5, 0.25});
  EXPECT_EQ(stdoutOf([&] { flow.testCOP(); }),
            kCopHeader +
                "  COP failed on the arc-pairs (i,j):\n"
                "    (0,1); Xdiff = 0.25; Fdiff = -1\n" +
                kCopFooter);
}

// Arc 1 has the value -2 and the difference -0.25: it prefers its tail with
// strength 2 and difference 0.25, so it and arc 0 are ordered oppositely.
TEST(TestCOP, NegativeValuesAreComparedByMagnitudeInTheirPreferredDirection) {
  const PotentialFlow flow({1, 2}, {0, 0}, {1.0, -2.0}, {0.0, 0.5, -0.25});
  EXPECT_EQ(stdoutOf([&] { flow.testCOP(); }),
            kCopHeader +
                "  COP failed on the arc-pairs (i,j):\n"
                "    (0,1); Xdiff = 0.25; Fdiff = -1\n" +
                kCopFooter);
}

// Arcs 0 and 1 share a flow value, arcs 0 and 2 a potential difference; all
// other pairs are ordered alike.
TEST(TestCOP, EqualFlowsOrEqualDifferencesNeverFail) {
  const PotentialFlow flow({1, 2, 3}, {0, 0, 2}, {1.0, 1.0, 3.0}, {0.0, 0.5, 0.25, 0.75});
  EXPECT_EQ(stdoutOf([&] { flow.testCOP(); }), kCopHeader + "  COP is satisfied. \n" + kCopFooter);
}

TEST(TestCOP, FailingPairsInTheOrderFound) {
  // Differences 3, 1, 0.5 against flows 1, 2, 3: every pair is reversed.
  const PotentialFlow flow({1, 2, 3}, {0, 0, 0}, {1.0, 2.0, 3.0}, {0.0, 3.0, 1.0, 0.5});
  EXPECT_EQ(stdoutOf([&] { flow.testCOP(); }),
            kCopHeader +
                "  COP failed on the arc-pairs (i,j):\n"
                "    (0,1); Xdiff = 2; Fdiff = -1\n"
                "    (0,2); Xdiff = 2.5; Fdiff = -2\n"
                "    (1,2); Xdiff = 0.5; Fdiff = -1\n" +
                kCopFooter);
}

}  // namespace
}  // namespace quorin
