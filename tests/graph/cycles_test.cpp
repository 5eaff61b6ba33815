// Basic cycles: walks, orientation, rendering, flow gains and the even
// spreading of a cycle's gain.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

// Arc e runs from tails[e] to heads[e] and carries values[e]. The walk lists vertices and both
// starts and ends at the chord's tail, while cycle pairs each arc with true if it is passed along
// its direction. The gain adds the values of arcs marked true and subtracts the others, so
// Triangle gives 1 + 2 - 4 = -1.
struct CycleCase {
  const char* name;
  int n;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  int chord;
  std::vector<int> walk;
  Cycle cycle;
  std::string rendered;
  double gain;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CycleCase. Failure messages then show the case's name rather than a dump of the struct.
void PrintTo(const CycleCase& c, std::ostream* out) { *out << c.name; }

class CycleExample : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleExample, WalkOrientationRenderingAndGain) {
  const CycleCase& c = GetParam();
  const auto flow = preparedFlow(numberedNames(c.n), c.heads, c.tails, c.values);
  // Component numbers start at 1 and each graph here is connected, so entry 1 holds the one chord
  // of the case. The assertion is fatal because the calls below take that arc as a chord.
  ASSERT_EQ(flow->getChords().at(1), std::vector<int>{c.chord});
  EXPECT_EQ(flow->cyclePath(c.chord), c.walk);
  EXPECT_EQ(flow->cycle(c.chord), c.cycle);
  EXPECT_EQ(flow->cycle2string(c.chord), c.rendered);
  // With a zero shift the flag makes no difference: false here and true in the last check both
  // give the plain gain. With a shift of 1, Triangle gives 3 for false and -1 + 3 = 2 for true.
  EXPECT_DOUBLE_EQ(flow->flowGainAlongCycle(c.chord, 0.0, false), c.gain);
  // Shift 1 without the flow counts the arcs; with it, adds one per arc.
  const auto arcs = static_cast<double>(c.cycle.size());
  EXPECT_DOUBLE_EQ(flow->flowGainAlongCycle(c.chord, 1.0, false), arcs);
  EXPECT_DOUBLE_EQ(flow->flowGainAlongCycle(c.chord, 1.0, true), c.gain + arcs);
  EXPECT_DOUBLE_EQ(flow->flowGainAlongCycle(c.chord, 0.0, true), c.gain);
}

INSTANTIATE_TEST_SUITE_P(Examples, CycleExample,
                         ::testing::Values(
                             // 0->1, 1->2, 0->2: the walk passes arc 2 against its direction.
                             CycleCase{"Triangle",
                                       3,
                                       {1, 2, 2},
                                       {0, 1, 0},
                                       {1, 2, 4},
                                       0,
                                       {0, 1, 2, 0},
                                       {{0, true}, {1, true}, {2, false}},
                                       "0(0)1(1)2(-2)0",
                                       1 + 2 - 4},
                             // 0->1, 1->2, 2->0: tree rooted at 2, every step along.
                             CycleCase{"DirectedTriangle",
                                       3,
                                       {1, 2, 0},
                                       {0, 1, 2},
                                       {1, 2, 4},
                                       0,
                                       {0, 1, 2, 0},
                                       {{0, true}, {1, true}, {2, true}},
                                       "0(0)1(1)2(2)0",
                                       1 + 2 + 4},
                             // Chord parallel to its tree arc, same direction.
                             CycleCase{"ParallelSameWay",
                                       2,
                                       {1, 1},
                                       {0, 0},
                                       {3, 1},
                                       0,
                                       {0, 1, 0},
                                       {{0, true}, {1, false}},
                                       "0(0)1(-1)0",
                                       3 - 1},
                             // Chord opposite to its tree arc: the way back runs along it.
                             CycleCase{"ParallelOpposite",
                                       2,
                                       {0, 1},
                                       {1, 0},
                                       {3, 1},
                                       0,
                                       {1, 0, 1},
                                       {{0, true}, {1, true}},
                                       "1(0)0(1)1",
                                       3 + 1},
                             // The chord 2->4 closes a cycle whose tree path climbs from its head
                             // 4 to the root 0 and descends to its tail 2; arcs 3 (0->3) and
                             // 1 (2->1) are passed against their direction.
                             CycleCase{"ThroughTheRoot",
                                       5,
                                       {4, 1, 3, 3, 1},
                                       {2, 2, 4, 0, 0},
                                       {1, 2, 4, 8, 16},
                                       0,
                                       {2, 4, 3, 0, 1, 2},
                                       {{0, true}, {2, true}, {3, false}, {4, true}, {1, false}},
                                       "2(0)4(2)3(-3)0(4)1(-1)2",
                                       1 + 4 - 8 + 16 - 2}),
                         [](const ::testing::TestParamInfo<CycleCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and needs each to be unique in the suite, so a new
                           // case must follow that in its name.
                           return std::string(param.param.name);
                         });

// These are C strings, so a comparison has to wrap the first operand in std::string before using
// +; two pointers cannot be added.
constexpr const char* kCyclesHeader =
    "# showing cycles: (chord -> cycle) --------\n"
    "(chord -> cycle ... node(edge)node )\n";
constexpr const char* kCyclesFooter = "# end showing cycles ----------------------\n\n";

TEST(CyclesShow, ForestWithoutChordsPrintsOnlyTheFrame) {
  // Arcs 0->1, 1->2 and 1->3 join the four vertices into one tree, which leaves no arc over to
  // close a cycle.
  const auto flow = preparedFlow(numberedNames(4), {1, 2, 3}, {0, 1, 1}, {1, 1, 1});
  EXPECT_EQ(stdoutOf([&] { flow->showCycles(); }), std::string(kCyclesHeader) + kCyclesFooter);
}

TEST(CyclesShow, ChordsAscendingWithinComponentsInComponentOrder) {
  // Component 1: {2,3} with arcs 3: 2->3 (chord) and 4: 3->2.  Component 2:
  // three parallel arcs 0->1 whose chords are found as 1 then 0.
  const auto flow =
      preparedFlow(numberedNames(4), {1, 1, 1, 3, 2}, {0, 0, 0, 2, 3}, {1, 1, 1, 1, 1});
  // getChords() keeps the order of discovery, 1 before 0, while the printout has 0 before 1. The
  // assertion ensures that this input really tells the two orders apart.
  ASSERT_EQ(flow->getChords().at(2), (std::vector<int>{1, 0}));
  // Five arcs on four vertices in two components leave 5 - 4 + 2 = 3 chords, one line each. Arc 2
  // is the tree arc of component 2, so both of its chords return over it backwards, printed as
  // (-2).
  EXPECT_EQ(stdoutOf([&] { flow->showCycles(); }), std::string(kCyclesHeader) +
                                                       "   3 -> [2,3,2] ... 2(3)3(4)2\n"
                                                       "   0 -> [0,1,0] ... 0(0)1(-2)0\n"
                                                       "   1 -> [0,1,0] ... 0(1)1(-2)0\n" +
                                                       kCyclesFooter);
}

TEST(CyclesShow, TriangleLine) {
  const auto flow = preparedFlow(numberedNames(3), {1, 2, 2}, {0, 1, 0}, {1, 1, 1});
  // Each line gives the chord, the vertex walk in brackets and the rendering with arcs in
  // parentheses. The minus sign marks arc 2 as passed from its head to its tail.
  EXPECT_EQ(stdoutOf([&] { flow->showCycles(); }),
            std::string(kCyclesHeader) + "   0 -> [0,1,2,0] ... 0(0)1(1)2(-2)0\n" + kCyclesFooter);
}

// The expected gain is chordValue - treeArcValue, because the cycle returns over the tree arc
// against its direction.
struct GainCase {
  double chordValue;
  double treeArcValue;
  const char* printed;
};

void PrintTo(const GainCase& c, std::ostream* out) { *out << "gain printed as " << c.printed; }

class GainPrint : public ::testing::TestWithParam<GainCase> {};

// The gain is rounded to a multiple of 1e-15 before printing: 3e-16 becomes 0, 7e-16 becomes
// 1e-15, and 0 - 3e-16 becomes -0, keeping its sign. Ordinary gains show six significant digits,
// so 1 - 1/3 prints as 0.666667.
TEST_P(GainPrint, SnapsToTheFemtoGridKeepingTheSign) {
  // Component 1: the single arc 2->3, without cycles.  Component 2: the
  // parallel arcs 0->1 (chord 0, tree arc 1), gain = df0 - df1.
  const GainCase& c = GetParam();
  const auto flow =
      preparedFlow(numberedNames(4), {1, 1, 3}, {0, 0, 2}, {c.chordValue, c.treeArcValue, 1.0});
  ASSERT_EQ(flow->getNcomp(), 2);
  // Component 1 still gets its heading although it has no chord, so the expected text contains a
  // heading with nothing below it.
  EXPECT_EQ(stdoutOf([&] { flow->showFlowGainAlongBasicCycles(); }),
            std::string("  Flow gain along basic cycles:\n"
                        "  Comp. 1\n"
                        "  Comp. 2\n"
                        "    - chord: 0 Fgain: ") +
                c.printed + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(Snapping, GainPrint,
                         ::testing::Values(GainCase{3e-16, 0.0, "0"}, GainCase{0.0, 3e-16, "-0"},
                                           GainCase{2.5, 1.0, "1.5"}, GainCase{7e-16, 0.0, "1e-15"},
                                           GainCase{1.0, 1.0 / 3.0, "0.666667"}));

TEST(CycleConsistency, SpreadsTheGainEvenlyOverTheCycle) {
  // Triangle: cycle (0 along, 1 along, 2 against), gain 2 + 4 - 3 = 3.
  const auto flow = preparedFlow(numberedNames(3), {1, 2, 2}, {0, 1, 0}, {2, 4, 3});
  // stdoutOf runs the call as well as capturing its message, so the values read below are the
  // changed ones.
  EXPECT_EQ(stdoutOf([&] { flow->makeCycleConsistent(0); }),
            "Making cycle (chord 0) consistent.\n");
  // The gain of 3 is shared by three arcs, 1 each: arcs passed along lose it (2 to 1, 4 to 3) and
  // the arc passed against gains it (3 to 4). The new gain is 1 + 3 - 4 = 0, exact in doubles.
  EXPECT_EQ(flow->getdf(), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(flow->flowGainAlongCycle(0, 0.0, false), 0.0);
}

TEST(CycleConsistency, GainBelowHalfAFemtoIsLeftAlone) {
  // Doubles just above 1 are about 2.2e-16 apart, so 1 + 4e-16 is stored as roughly 1 + 4.4e-16.
  // The gain is therefore nonzero but below 5e-16. Spreading it would move each value by about
  // 2.2e-16, which the exact comparison below would notice.
  const auto flow = preparedFlow(numberedNames(2), {1, 1}, {0, 0}, {1 + 4e-16, 1});
  const std::vector<double> before = flow->getdf();
  stdoutOf([&] { flow->makeCycleConsistent(0); });
  EXPECT_EQ(flow->getdf(), before);
}

TEST(SortCycle, OrdersByArcAndKeepsEachFlagWithItsArc) {
  // The flags are mixed on purpose: sorting the arc numbers alone would leave true on arc 2 but
  // also on the wrong arcs after it.
  Cycle cycle{{5, true}, {3, false}, {4, false}, {2, true}};
  sort_cycle(cycle);
  EXPECT_EQ(cycle, (Cycle{{2, true}, {3, false}, {4, false}, {5, true}}));
}

}  // namespace
}  // namespace quorin
