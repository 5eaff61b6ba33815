/*
 * Exercises the arc list kept as parallel head, tail and value sequences, from loading and
 * validation through printing, aggregation, scaling, logarithms, reversal and joining. Arc e runs
 * from tails[e] to heads[e], and a second copy of the values, the source, is followed separately
 * because some operations refresh it and others leave it behind. Most tests build a list through
 * makeList, apply one operation and compare the sequences exactly. Operations that terminate on
 * bad input are run through endOf, which yields the exit status and both output streams.
 * Aggregation is also compared with an independent running-sum model on random and long lists.
 */
#include <cmath>
#include <map>
#include <random>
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
using testing_support::stdoutOf;

// Loads the list without validating it, so tests can build inconsistent lists and hand them to the
// checks. Heads and values go in as whole vectors, because that form also refreshes the arc count
// and the source values; appending single items would leave both behind.
Edgelist makeList(std::string name, std::vector<std::string> names, std::vector<int> heads,
                  std::vector<int> tails, std::vector<double> values) {
  Edgelist list(std::move(name));
  list.addNodes(names);
  list.idxin(std::move(heads));
  list.idxout(std::move(tails));
  list.df(std::move(values));
  return list;
}

// ------------------------------------------------------------------ checks

struct CheckCase {
  // Used as the trace text, so a failure inside the shared loop names its row.
  const char* label;
  std::string name;
  std::vector<std::string> names;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  // Selects the stream that must carry the message; the other one must stay empty.
  bool toStderr;
  std::string message;
};

// The text contains the vertex count, so a row using it must have exactly four names. It also has
// to be defined before kCheckCases, whose initializer reads it, since objects in one source file
// are initialized in order of definition.
const std::string kBadIndexHead = " \nInput error. Index to big! Should be less then 4\n";

// Several rows contain more than one fault and so fix the order of the checks: list name before
// vertices, repeated names before sizes, loops before index ranges, heads before tails. With names
// a, b, b, a the pair that closes first is reported, positions 1 and 2, not 0 and 3. Negative
// indices are printed after conversion to a 64-bit unsigned number, so -1 appears as
// 18446744073709551615.
const std::vector<CheckCase> kCheckCases = {
    {"empty name before empty vertices", "", {}, {}, {}, {}, true,
     "\n  Error! Edgelist name is undefined .... exiting\n\n"},
    {"empty vertex list", "F", {}, {1}, {0}, {1.0}, false,
     "  Input error! Edgelist::checkNodes()  Nodes are not loaded.\n\n"},
    {"repeated name: first repeat in list order", "F", {"a", "b", "b", "a"}, {1}, {0}, {1.0},
     false, "  Input error! Vertex name 'b' is repeated at positions 1 and 2.\n\n"},
    {"repeated name before size", "F", {"x", "y", "x"}, {1, 2}, {0}, {1.0}, false,
     "  Input error! Vertex name 'x' is repeated at positions 0 and 2.\n\n"},
    {"names differing in case are distinct; size reported", "F", {"a", "A", "b"}, {1, 2, 0},
     {0, 0, 2}, {1.0, 2.0}, false,
     "\nError! Wrong edge size. \n"
     "  Showing edges: (F)\n"
     "    idxin: {1,2,0} (size: 3)\n"
     "   idxout: {0,0,2}\n"
     "       df: {1,2}\n"},
    {"loop at arc 5 before a bad index", "F", {"a", "b", "c", "d"}, {9, 1, 2, 1, 2, 3},
     {0, 0, 0, 2, 1, 3}, {1, 1, 1, 1, 1, 1}, false, "  Loops are not allowed.\n  3 -> 3\n"},
    {"negative head index", "F", {"a", "b", "c", "d"}, {-1}, {0}, {1.0}, false,
     kBadIndexHead + "   idx_in = 18446744073709551615 at position 0.\n\n"},
    {"head equal to the vertex count", "F", {"a", "b", "c", "d"}, {0, 4}, {1, 1}, {1, 1},
     false, kBadIndexHead + "   idx_in = 4 at position 1.\n\n"},
    {"heads checked before tails", "F", {"a", "b", "c", "d"}, {0, 7}, {9, 1}, {1, 1}, false,
     kBadIndexHead + "   idx_in = 7 at position 1.\n\n"},
    {"bad tail index", "F", {"a", "b", "c", "d"}, {0, 1}, {3, -2}, {1, 1}, false,
     kBadIndexHead + "   idx_out = 18446744073709551614 at position 1.\n\n"},
};

TEST(EdgelistCheck, FirstFailureEndsWithItsMessage) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.label);
    Edgelist list = makeList(c.name, c.names, c.heads, c.tails, c.values);
    // The list is built outside endOf, so only the check itself can produce the captured status
    // and output.
    const Ended ended = endOf([&] { list.checkEdgelist(); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(c.toStderr ? ended.err : ended.out, c.message);
    EXPECT_EQ(c.toStderr ? ended.out : ended.err, "");
  }
}

TEST(EdgelistCheck, ValidListPasses) {
  // Indices 0 and 3 are the two ends of the valid range for four vertices. A pair of opposite arcs
  // and a negative value are both accepted by the check.
  Edgelist list = makeList("F", {"a", "b", "c", "d"}, {0, 3}, {3, 0}, {1.0, -2.0});
  // Capture must be closed by GetCapturedStdout before another one starts. EXPECT_NO_THROW is not
  // fatal, so the closing call is reached even if the check throws.
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(list.checkEdgelist());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(EdgelistCheck, UniquenessReportsFarApartPositions) {
  std::vector<std::string> names;
  // Names v0 to v19999 fill positions 0 to 19999, so the extra v123 lands at position 20000 and
  // must be paired with position 123. Uniqueness is checked directly, so the list needs no arcs.
  const int n = 20000;
  for (int i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
  names.push_back("v123");
  Edgelist list = makeList("F", names, {}, {}, {});
  const Ended ended = endOf([&] { list.checkUnique(); });
  EXPECT_EQ(ended.out, "  Input error! Vertex name 'v123' is repeated at positions 123 and " +
                           std::to_string(n) + ".\n\n");
}

TEST(EdgelistCheck, NegativeValuesIgnoreNaN) {
  Edgelist list = makeList("F", {"a", "b"}, {0}, {1}, {std::nan("")});
  // Every ordered comparison with NaN is false, so NaN does not count as negative. Appending -0.5
  // after it shows that the search continues past the NaN.
  EXPECT_FALSE(list.flowHasNegativeValue());
  list.df(-0.5);
  EXPECT_TRUE(list.flowHasNegativeValue());
}

// ------------------------------------------------- appenders and records

TEST(EdgelistAppend, SequenceFormsRefreshCountAndSource) {
  Edgelist list("F");
  list.idxin({1, 2});
  list.idxin(3);
  // Appending the single 3 does not update the count, which stays at 2 although three heads are
  // stored. The next vector append counts the whole list again and gives 4.
  EXPECT_EQ(list.getEnum(), 2u);
  list.idxin(std::vector<int>{4});
  EXPECT_EQ(list.getEnum(), 4u);
  list.df(std::vector<double>{1.0});
  list.df(2.0);
  // The single 2.0 reaches the values but not the source. The vector append that follows copies
  // the complete list, so the source catches up with 2.0 as well as 3.0.
  EXPECT_EQ(list.getdf_source(), std::vector<double>{1.0});
  list.df(std::vector<double>{3.0});
  EXPECT_EQ(list.getdf_source(), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(EdgelistAppend, ReloadWithoutArgumentKeepsTheList) {
  Edgelist list("F");
  list.idxin({1, 2});
  list.idxin(3);
  list.idxout({0, 0, 0});
  list.df(std::vector<double>{1.0});
  list.df(5.0);
  // With no argument, or an empty one, reload works as a resynchronization: the count goes from 2
  // to 3 and the source takes in the 5.0 that was appended singly.
  list.reload_idxin();
  list.reload_idxout({});
  list.reload_df();
  EXPECT_EQ(list.getidxin(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.getEnum(), 3u);
  EXPECT_EQ(list.getidxout(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(list.getdf(), (std::vector<double>{1.0, 5.0}));
  EXPECT_EQ(list.getdf_source(), list.getdf());
  // A non-empty argument replaces the contents instead of adding to them, so one head remains and
  // the count drops to 1.
  list.reload_idxin({7});
  EXPECT_EQ(list.getidxin(), std::vector<int>{7});
  EXPECT_EQ(list.getEnum(), 1u);
}

TEST(EdgelistAppend, AddNodesNumbersFromZeroEachCall) {
  Edgelist list("F");
  list.addNodes({"a", "b", "a"});
  EXPECT_EQ(list.getNnum(), 3u);
  // The later duplicate overwrites the earlier entry, so "a" maps to 2 while index 0 still maps to
  // "a". The two maps are inverses of each other only if names are distinct.
  EXPECT_EQ(list.getNameidx().at("a"), 2);
  EXPECT_EQ(list.getIdxname().at(1), "b");
  list.addNodes({"c"});
  // The vertex count reflects the latest call alone, while the index and name sequences keep
  // growing: four names are stored but the count is 1.
  EXPECT_EQ(list.getNnum(), 1u);
  EXPECT_EQ(list.getidxnodes(), (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(list.getVnames().size(), 4u);
  // The second call renumbers from 0 over the first call's entries.
  EXPECT_EQ(list.getIdxname(), (std::map<int, std::string>{{0, "c"}, {1, "b"}, {2, "a"}}));
  EXPECT_EQ(list.getNameidx(), (std::map<std::string, int>{{"a", 2}, {"b", 1}, {"c", 0}}));
}

// Replacing the names leaves the index maps as addNodes left them.
TEST(EdgelistAppend, ReplacedNamesKeepTheIndexMaps) {
  Edgelist list("F");
  list.addNodes({"a", "b"});
  list.setVnames({"x", "y"});
  list.addNodes({"z"});
  // Neither x nor y enters the maps. Adding z takes over index 0 in one map, but "a" keeps its
  // entry in the other, so both "a" and "z" now lead to index 0.
  EXPECT_EQ(list.getIdxname(), (std::map<int, std::string>{{0, "z"}, {1, "b"}}));
  EXPECT_EQ(list.getNameidx(), (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"z", 0}}));
}

TEST(EdgelistInfo, FirstTextStaysAndAbsentFlagReadsFalse) {
  Edgelist list("F");
  list.addToInfo("k", "first");
  list.addToInfo("k", "second");
  // A repeated key is ignored rather than overwritten, which the settings tests below also rely on
  // when they expect the first recorded text.
  EXPECT_EQ(list.getInfo().at("k"), "first");
  EXPECT_TRUE(list.isLoaded("k"));
  EXPECT_FALSE(list.isLoaded("never"));
}

// --------------------------------------------------------------- printouts

TEST(EdgelistShow, PrintsListWithRightAlignedLabels) {
  Edgelist list = makeList("F", {"a", "b", "c"}, {0, 0}, {1, 2}, {2.0, 1.5});
  // Counted from its leading blanks to the blank after the colon, each label is 11 characters
  // long, so a width of 10 adds no padding.
  EXPECT_EQ(stdoutOf([&] { list.showEdgelist(false, 10); }),
            "  Showing edgelist: (F): \n"
            "    names: {a,b,c} (size: 3)\n"
            "    idxin: {0,0} (size: 2)\n"
            "   idxout: {1,2}\n"
            "       df: {2,1.5}\n"
            "\n");
  // Only the item right after each width is padded: 1 blank for the
  // heading (width 22), 5 for each label (width 16).
  EXPECT_EQ(stdoutOf([&] { list.showEdgelist(false, 16); }),
            "   Showing edgelist: (F): \n"
            "         names: {a,b,c} (size: 3)\n"
            "         idxin: {0,0} (size: 2)\n"
            "        idxout: {1,2}\n"
            "            df: {2,1.5}\n"
            "\n");
}

// The missing vertices decide what is shown: one complete arc is loaded, yet the printout reports
// an empty edge set.
TEST(EdgelistShow, WithoutVerticesShowsNoArcs) {
  Edgelist list("F");
  list.idxin(std::vector<int>{1});
  list.idxout(std::vector<int>{0});
  list.df(std::vector<double>{1.0});
  EXPECT_EQ(stdoutOf([&] { list.showEdgelist(false, 10); }),
            "  Showing edgelist: (F): \n    edges: {}\n\n");
}

// Printing has a lasting effect here. The arc 1->0 with value -2 becomes 0->1 with value 2, in the
// values, the source and both index sequences.
TEST(EdgelistShow, ReversesNegativeArcsInPlace) {
  Edgelist list = makeList("F", {"a", "b"}, {0}, {1}, {-2.0});
  EXPECT_EQ(stdoutOf([&] { list.showEdgelist(false, 10); }),
            "  Showing edgelist: (F): \n"
            "    names: {a,b} (size: 2)\n"
            "    idxin: {1} (size: 1)\n"
            "   idxout: {0}\n"
            "       df: {2}\n"
            "\n");
  EXPECT_EQ(list.getidxin(), std::vector<int>{1});
  EXPECT_EQ(list.getidxout(), std::vector<int>{0});
  EXPECT_EQ(list.getdf(), std::vector<double>{2.0});
  EXPECT_EQ(list.getdf_source(), std::vector<double>{2.0});
}

TEST(EdgelistShow, SourceFlagPrintsSourceValuesNegatedWithTheirArc) {
  Edgelist list = makeList("F", {"a", "b", "c"}, {0, 1}, {1, 2}, {2.0, 3.0});
  list.multiply(-1.0);  // df_ negative, source still positive
  // Reversal is decided by the values, which are -2 and -3, and flips the sign of the source along
  // with them. The source thus turns from 2 and 3 into -2 and -3 and is printed beside the swapped
  // heads and tails.
  const std::string out = stdoutOf([&] { list.showEdgelist(true, 10); });
  EXPECT_NE(out.find("    idxin: {1,2} (size: 2)\n   idxout: {0,1}\n       df: {-2,-3}\n"),
            std::string::npos)
      << out;
  // The values themselves have become positive, although the printout showed negative source
  // numbers.
  EXPECT_EQ(list.getdf(), (std::vector<double>{2.0, 3.0}));
}

// Unlike showEdgelist, this form only reads: the negative value is printed and kept, and the arc
// is not turned.
TEST(EdgelistShow, ShortFormKeepsNegativeArcs) {
  Edgelist list = makeList("G", {"a", "b"}, {0}, {1}, {-2.0});
  EXPECT_EQ(stdoutOf([&] { list.showEdges(false, 10); }),
            "  Showing edges: (G)\n"
            "    idxin: {0} (size: 1)\n"
            "   idxout: {1}\n"
            "       df: {-2}\n");
  EXPECT_EQ(list.getdf(), std::vector<double>{-2.0});
}

// ---------------------------------------------------------- transformations

struct AggregateCase {
  const char* label;
  std::string method;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  // One arc per unordered vertex pair is expected, with the smaller index as head and the pairs in
  // ascending order.
  std::vector<int> wantHeads;
  std::vector<int> wantTails;
  std::vector<double> wantValues;
};

// An arc whose head is larger than its tail is counted with the opposite sign. In the first row
// 0->2 with 3 contributes -3 and 2->0 with 1 contributes +1, giving -2, or -1 as an average over
// two arcs. In the last row pair (0,1) gives -1 + 2 = 1 and pair (1,2) gives -4 + 8 = 4.
const std::vector<AggregateCase> kAggregateCases = {
    {"sum of opposite arcs", "sum", {2, 0}, {0, 2}, {3, 1}, {0}, {2}, {-2}},
    {"average of opposite arcs", "average", {2, 0}, {0, 2}, {3, 1}, {0}, {2}, {-1}},
    {"average of parallel arcs", "average", {1, 1, 1}, {3, 3, 3}, {1, 2, 6}, {1}, {3}, {3}},
    {"pairs sorted", "sum", {2, 0, 0}, {5, 3, 1}, {1, 2, 3}, {0, 0, 2}, {1, 3, 5}, {3, 2, 1}},
    {"lone arc reversed", "sum", {4}, {1}, {2.5}, {1}, {4}, {-2.5}},
    {"mixed pairs", "sum", {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 4, 8}, {0, 1}, {1, 2}, {1, 4}},
};

TEST(EdgelistAggregate, OneArcPerPair) {
  for (const AggregateCase& c : kAggregateCases) {
    SCOPED_TRACE(c.label);
    // Six names cover index 5, the largest used in the table.
    Edgelist list = makeList("F", {"a", "b", "c", "d", "e", "f"}, c.heads, c.tails, c.values);
    list.setAggmethod(c.method);
    list.aggregate();
    EXPECT_EQ(list.getidxin(), c.wantHeads);
    EXPECT_EQ(list.getidxout(), c.wantTails);
    EXPECT_EQ(list.getdf(), c.wantValues);
    // Aggregation rewrites the source too, and the arc count must shrink with the sequences.
    EXPECT_EQ(list.getdf_source(), c.wantValues);
    EXPECT_EQ(list.getEnum(), c.wantHeads.size());
  }
}

// The aggregation as a running sum per vertex pair in two ordered maps, fed in
// list order; the result must match it exactly, signs of zero included.
void expectRunningSums(int n, const std::vector<int>& heads, const std::vector<int>& tails,
                       const std::vector<double>& values, bool average) {
  // An ordered map yields its keys by first and then second vertex, which is the order required of
  // the aggregated arcs.
  std::map<std::pair<int, int>, double> sums;
  std::map<std::pair<int, int>, int> counts;
  for (std::size_t e = 0; e < heads.size(); ++e) {
    const int h = heads[e];
    const int t = tails[e];
    const auto key = h < t ? std::make_pair(h, t) : std::make_pair(t, h);
    // A new entry starts at +0.0, so a pair whose only value is -0.0 sums to +0.0. A version that
    // started from the first value instead would keep the minus sign and fail the signbit
    // comparison below.
    sums[key] += h < t ? values[e] : -values[e];
    ++counts[key];
  }
  std::vector<int> wantHeads;
  std::vector<int> wantTails;
  std::vector<double> wantValues;
  for (const auto& [key, sum] : sums) {
    wantHeads.push_back(key.first);
    wantTails.push_back(key.second);
    wantValues.push_back(average ? sum / static_cast<double>(counts[key]) : sum);
  }
  // The names only supply the vertex count. They may all be equal because aggregate() does not
  // insist on distinct names.
  Edgelist list = makeList("F", std::vector<std::string>(static_cast<std::size_t>(n), "v"), heads,
                           tails, values);
  list.setAggmethod(average ? "average" : "sum");
  list.aggregate();
  // A fatal assertion leaves only this helper, so the calling test goes on with its next list.
  ASSERT_EQ(list.getidxin(), wantHeads);
  ASSERT_EQ(list.getidxout(), wantTails);
  ASSERT_EQ(list.getdf().size(), wantValues.size());
  for (std::size_t e = 0; e < wantValues.size(); ++e) {
    ASSERT_EQ(list.getdf()[e], wantValues[e]) << "arc " << e;
    // -0.0 and 0.0 compare equal, so the sign has to be compared separately.
    ASSERT_EQ(std::signbit(list.getdf()[e]), std::signbit(wantValues[e])) << "arc " << e;
  }
}

TEST(EdgelistAggregate, MatchesRunningSumsPerPairOnRandomLists) {
  // The fixed seed and the plain modulo draws give the same lists on each run. Up to 60 arcs on 2
  // to 13 vertices make parallel and opposite arcs frequent.
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 2 + static_cast<int>(rng() % 12);
    const int m = 1 + static_cast<int>(rng() % 60);
    std::vector<int> heads;
    std::vector<int> tails;
    std::vector<double> values;
    for (int e = 0; e < m; ++e) {
      const int h = static_cast<int>(rng() % static_cast<unsigned>(n));
      // The offset from h lies between 1 and n - 1, so the tail never equals the head and no loop
      // arises. With n = 5, h = 4 and a draw of 3, the tail is 8 % 5 = 3. At least two vertices
      // are needed, otherwise the modulus would be zero.
      const int t = (h + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1))) % n;
      heads.push_back(h);
      tails.push_back(t);
      // About one value in five is -0.0, which brings the sign of zero into play.
      values.push_back(rng() % 5 == 0 ? -0.0 : static_cast<double>(rng() % 1000) / 7.0);
    }
    // Odd rounds check averages and even rounds check sums.
    expectRunningSums(n, heads, tails, values, round % 2 == 1);
  }
}

// Lists long enough to be sorted and merged in slices on the threads (ctest
// runs this on 1, 2 and 3): many parallel arcs whose sums depend on their
// order (values over many magnitudes), a pair running through whole slices,
// and pairs cut at slice borders.
TEST(EdgelistAggregate, LongListsWithManyParallelArcsMatchRunningSums) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> exponent(-20.0, 20.0);
  // The vertex count sets how long the parallel runs get: 3 vertices have 3 pairs and 40 have 780,
  // whereas 2000 have 1,999,000, more than the 400,000 arcs, so most runs there are very short.
  for (const int n : {3, 40, 2000}) {
    SCOPED_TRACE("vertices " + std::to_string(n));
    std::vector<int> heads;
    std::vector<int> tails;
    std::vector<double> values;
    for (int e = 0; e < 400000; ++e) {
      // One pair in three of the first 150,000 arcs, so that run is longer
      // than a slice once sorted.
      const bool lead = e < 150000 && e % 3 == 0;
      // The leading arcs all run 0->1, which gives pair (0,1) at least 50,000 entries whatever the
      // random draws add.
      const int h = lead ? 1 : static_cast<int>(rng() % static_cast<unsigned>(n));
      const int t =
          lead ? 0 : (h + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1))) % n;
      heads.push_back(h);
      tails.push_back(t);
      // Magnitudes from 1e-20 to 1e20 with mixed signs make rounding depend on the order of
      // addition. Exact equality therefore holds only if parallel arcs are added in list order,
      // even after sorting and merging.
      values.push_back((rng() % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, exponent(rng)));
    }
    expectRunningSums(n, heads, tails, values, false);
    expectRunningSums(n, heads, tails, values, true);
  }
  // Two runs each in pair order, out of order only where they meet (at a
  // slice border on two threads).
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
  for (int run = 0; run < 2; ++run)
    for (int e = 0; e < 200000; ++e) {
      // Heads run from 0 to 499 and tails from 500 to 899, so each run lists 200,000 distinct
      // pairs in ascending order, and the second run repeats them. Each pair ends up with two
      // parallel arcs, one from each run.
      heads.push_back(e / 400);
      tails.push_back(500 + e % 400);
      values.push_back(1.0 / (e + 3) + run);
    }
  // The largest index is 899, hence 900 vertices.
  expectRunningSums(900, heads, tails, values, false);
}

TEST(EdgelistAggregate, UndefLeavesTheListAlone) {
  // The two arcs are opposite, so sum or average would merge them into one; with no method set
  // both must survive in their original order.
  Edgelist list = makeList("F", {"a", "b"}, {1, 0}, {0, 1}, {1.0, 2.0});
  list.aggregate();
  EXPECT_EQ(list.getidxin(), (std::vector<int>{1, 0}));
  EXPECT_EQ(list.getdf(), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(list.getEnum(), 2u);
}

TEST(EdgelistAggregate, UnknownMethodEnds) {
  Edgelist list = makeList("F", {"a", "b"}, {1}, {0}, {1.0});
  // The setter accepts any non-empty text; the method is only judged when aggregate() runs, which
  // then ends with status 1.
  list.setAggmethod("max");
  const Ended ended = endOf([&] { list.aggregate(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out,
            "\n  Input error (Edgelist::aggmethod_) = 'max'\n"
            "  Aggregation method should be: [sum,average,undef]\n\n\n");
}

TEST(EdgelistNormalize, ScalesLargestMagnitudeToTheNorm) {
  Edgelist list = makeList("F", {"a", "b"}, {1, 1, 1}, {0, 0, 0}, {2, -4, 1});
  list.df(8.0);  // a single append leaves the source behind
  // The largest magnitude is the 8 appended last, so each value is divided by 8 and -4 becomes
  // -0.5. The source held three values before the call and must match all four afterwards.
  list.normalize(1.0);
  EXPECT_EQ(list.getdf(), (std::vector<double>{0.25, -0.5, 0.125, 1.0}));
  EXPECT_EQ(list.getdf_source(), list.getdf());
  EXPECT_EQ(list.getFlownorm(), 1.0);
  EXPECT_TRUE(list.isLoaded("flownorm"));
  EXPECT_EQ(list.getInfo().at("flownorm"), "flow normalized to: 1");
  list.normalize(2.5e-7);
  // The second call rescales the flow, but the info text recorded first is kept.
  EXPECT_EQ(list.getInfo().at("flownorm"), "flow normalized to: 1");
}

// The norm multiplies first, as it always has (test mode's verdicts on
// equal potentials depend on the last bit); values whose product with the
// norm would leave the normal doubles are divided first instead.
TEST(EdgelistNormalize, MultipliesFirstUnlessTheProductLeavesTheNormalDoubles) {
  struct Case {
    std::vector<double> values;
    double norm;
    std::vector<double> expected;
  };
  const double big = 1.5e308;
  // The third row divides first because 1.5e308 * 4 would overflow, and the fourth because 3e-300
  // * 1e-20 = 3e-320 is below the normal doubles. Expected values are written as expressions in
  // the required order of operations, since rounding can make 3.0 * 0.7 / 0.7 differ from 3.0. In
  // the last row the magnitude 2 comes from a negative value, whose sign is kept.
  const Case cases[] = {
      {{1, 3, 2}, 2.5, {2.5 * 1 / 3, 2.5, 2.5 * 2 / 3}},
      {{0.1, 0.7, 0.3}, 3.0, {3.0 * 0.1 / 0.7, 3.0 * 0.7 / 0.7, 3.0 * 0.3 / 0.7}},
      {{big, big / 3}, 4.0, {4.0, big / 3 / big * 4.0}},
      {{1e-300, 3e-300}, 1e-20, {1e-300 / 3e-300 * 1e-20, 1e-20}},
      {{0.0, -2.0}, 5.0, {0.0, -5.0}},
  };
  for (const Case& c : cases) {
    // Scaling works in place and the case is const, so each round scales a copy.
    std::vector<double> values = c.values;
    scaleToNorm(values, largestMagnitude(values), c.norm);
    EXPECT_EQ(values, c.expected) << "norm " << c.norm;
  }
  EXPECT_NE(2.5 * 2 / 3, 2.0 / 3 * 2.5);  // the case above tells the two orders apart
}

TEST(EdgelistNormalize, NonPositiveNormChangesNothing) {
  // NaN belongs here because it is not greater than zero. The stored norm stays at -1, its value
  // before any successful call.
  for (const double norm : {0.0, -3.0, std::nan("")}) {
    Edgelist list = makeList("F", {"a", "b"}, {1, 1}, {0, 0}, {2, -4});
    list.normalize(norm);
    EXPECT_EQ(list.getdf(), (std::vector<double>{2, -4}));
    EXPECT_EQ(list.getFlownorm(), -1.0);
    EXPECT_FALSE(list.isLoaded("flownorm"));
  }
}

TEST(EdgelistNormalize, AllZeroValuesKeepTheirValuesButTakeTheNorm) {
  // There is no magnitude to divide by, so the values stay as they are. The norm is stored all the
  // same, but neither the flag nor the info text is set.
  Edgelist list = makeList("F", {"a", "b"}, {1, 1}, {0, 0}, {0, -0.0});
  list.normalize(3.0);
  EXPECT_EQ(list.getdf(), (std::vector<double>{0, 0}));
  EXPECT_EQ(list.getFlownorm(), 3.0);
  EXPECT_FALSE(list.isLoaded("flownorm"));
  EXPECT_EQ(list.getInfo().count("flownorm"), 0u);
}

TEST(EdgelistLog, TakesLogarithmToTheBase) {
  Edgelist list = makeList("F", {"a", "b"}, {1, 1}, {0, 0}, {8, 0.5});
  // The base is 2 unless set otherwise: 8 gives 3 and 0.5 gives -1.
  list.logFlow();
  EXPECT_EQ(list.getdf(), (std::vector<double>{3, -1}));
  EXPECT_EQ(list.getdf_source(), list.getdf());
  list.setBase(10);
  list.reload_df({1000, std::nan("")});
  // NaN is neither zero nor negative, so it passes through instead of ending the program. The
  // result for 1000 is compared with a tolerance because a base 10 logarithm may be rounded.
  list.logFlow();
  EXPECT_DOUBLE_EQ(list.getdf()[0], 3.0);
  EXPECT_TRUE(std::isnan(list.getdf()[1]));
}

TEST(EdgelistLog, ZeroAndNegativeValuesEnd) {
  // The first row holds both a zero and a negative value, and the zero is reported; -0.0 counts as
  // zero. The 1e-7 in the second row is small but positive, so it must not be taken for a zero.
  struct {
    std::vector<double> values;
    std::string message;
  } cases[] = {
      {{1.5, -0.0, -2}, " Can't take logarithm! Flow has zero values:\n"
                        "   - flowvalues = [1.5,-0,-2]\n"},
      {{1e-7, -2, 3}, " Can't take logarithm! Flow has negative values:\n"
                      "   - flowvalues = [1e-07,-2,3]\n"},
  };
  for (const auto& c : cases) {
    Edgelist list = makeList("F", {"a", "b"}, {1, 1, 1}, {0, 0, 0}, c.values);
    const Ended ended = endOf([&] { list.logFlow(); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, c.message);
  }
}

TEST(EdgelistReverse, MakePositiveReversesArcAndSource) {
  Edgelist list = makeList("F", {"a", "b", "c"}, {0, 1, 2}, {1, 2, 0}, {-3, 0, std::nan("")});
  list.makePositive();
  EXPECT_EQ(list.getidxin(), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(list.getidxout(), (std::vector<int>{0, 2, 0}));
  // Values are compared one by one because NaN is unequal to itself and would make a comparison of
  // the whole vector fail. The zero and NaN arcs keep their direction.
  EXPECT_EQ(list.getdf()[0], 3.0);
  EXPECT_EQ(list.getdf_source()[0], 3.0);
  EXPECT_EQ(list.getdf()[1], 0.0);
  EXPECT_EQ(list.getEnum(), 3u);
}

TEST(EdgelistReverse, ShortSourceIsLeftAlone) {
  Edgelist list("F");
  list.idxin({0, 1});
  list.idxout({1, 0});
  list.df(std::vector<double>{4.0});
  // The single append leaves two values but one source entry. With lengths that differ, only the
  // value and its arc are reversed: arc 1 changes from 0->1 to 1->0, so its head becomes 0.
  list.df(-5.0);
  list.makePositive();
  EXPECT_EQ(list.getdf(), (std::vector<double>{4.0, 5.0}));
  EXPECT_EQ(list.getdf_source(), std::vector<double>{4.0});
  EXPECT_EQ(list.getidxin(), (std::vector<int>{0, 0}));
}

TEST(EdgelistSettings, XrangeNeedsDistinctBounds) {
  Edgelist list("F");
  // Equal bounds are refused and leave the range at its initial (0, 0). Descending bounds such as
  // 5 and 1 are accepted and kept in that order.
  list.setXrange({2, 2});
  EXPECT_EQ(list.getXrange(), std::make_pair(0.0, 0.0));
  EXPECT_FALSE(list.isLoaded("xrange"));
  list.setXrange({5, 1});
  EXPECT_EQ(list.getXrange(), std::make_pair(5.0, 1.0));
  EXPECT_EQ(list.getInfo().at("xrange"), "xrange: [5,1]");
  // A refused range clears the flag but leaves the earlier bounds and text in place.
  list.setXrange({3, 3});
  EXPECT_FALSE(list.isLoaded("xrange"));
  EXPECT_EQ(list.getXrange(), std::make_pair(5.0, 1.0));
  list.setXrange({-0.125, 1e6});
  EXPECT_EQ(list.getInfo().at("xrange"), "xrange: [5,1]");
  // A fresh list is needed to see new text, since the first recorded text stays. Bounds are
  // printed with six significant digits, so 1234567 appears as 1.23457e+06.
  Edgelist other("G");
  other.setXrange({-0.125, 1234567.0});
  EXPECT_EQ(other.getInfo().at("xrange"), "xrange: [-0.125,1.23457e+06]");
}

TEST(EdgelistSettings, AggmethodKeepsFirstRecordedText) {
  Edgelist list("F");
  list.setAggmethod("");
  EXPECT_EQ(list.getAggmethod(), "undef");
  EXPECT_FALSE(list.isLoaded("aggmethod"));
  list.setAggmethod("sum");
  list.setAggmethod("average");
  EXPECT_EQ(list.getAggmethod(), "average");
  EXPECT_EQ(list.getInfo().at("aggmethod"), "sum");
  EXPECT_TRUE(list.isLoaded("aggmethod"));
  // Empty text keeps the current method and clears the flag. The info text still says "sum"
  // although the method is "average", so it is no guide to the current setting.
  list.setAggmethod("");
  EXPECT_EQ(list.getAggmethod(), "average");
  EXPECT_FALSE(list.isLoaded("aggmethod"));
}

TEST(EdgelistJoin, AppendsArcsAndJoinsNames) {
  auto a = std::make_shared<Edgelist>(makeList("A", {"a", "b", "c"}, {0}, {1}, {1.0}));
  // Head index 2 lies beyond the two names of this list but fits the three of the receiving one.
  // Joining appends indices unshifted, so both lists must number the same vertices.
  auto b = std::make_shared<Edgelist>(makeList("B", {"x", "y"}, {2, 1}, {1, 0}, {2.0, 3.0}));
  a->join(b);
  EXPECT_EQ(a->getName(), "A+B");
  EXPECT_EQ(a->getidxin(), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(a->getidxout(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(a->getdf_source(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(a->getEnum(), 3u);
  EXPECT_EQ(a->getVnames(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(EdgelistJoin, TakesVerticesWhenItHasNoneAndUsesFlowNames) {
  auto empty = std::make_shared<Edgelist>("E");
  auto flow = std::make_shared<Flow>("Q");
  // getName() goes on returning the name given to the constructor, and that name is used when
  // lists are joined.
  flow->setName("inner");  // the flow's own name is the one joined
  flow->addNodes({"x", "y"});
  std::unique_ptr<Edgelist> other = std::make_unique<Edgelist>("B");
  other->addNodes({"p", "q"});
  other->idxin(std::vector<int>{1});
  other->idxout(std::vector<int>{0});
  other->df(std::vector<double>{1.0});
  // Ownership passes to the call, so the list must not be used through this pointer afterwards.
  flow->join(std::move(other));
  EXPECT_EQ(flow->getName(), "Q");
  const std::string shown = stdoutOf([&] { flow->showEdgelist(false, 10); });
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "  Showing edgelist: (Q+B): ");
  EXPECT_NE(shown.find("{x,y}"), std::string::npos);
  // The receiving list has no vertices and therefore takes over x and y. Its new name is built
  // from "Q", not from the "Q+B" shown in the flow's printout.
  empty->join(flow);
  EXPECT_EQ(empty->getVnames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(empty->getName(), "E+Q");
}

TEST(EdgelistJoin, UnnamedListEnds) {
  Edgelist list("");
  // The missing name belongs to the receiving list; the argument is properly named. The message
  // goes to standard output, unlike the one checkEdgelist() gives for an empty name.
  const Ended ended = endOf([&] { list.join(std::make_shared<Edgelist>("B")); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "\n Edgelist has no name\n");
}

}  // namespace
}  // namespace quorin
