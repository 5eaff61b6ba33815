#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::preparedFlow;
using testing_support::stdoutOf;

const std::string kDeg = "\xC2\xB0";
const std::string kPotentialTitle = "  Potential\n  ---------";
const std::string kWeightTitle = "  Weight\n  ------";

// Component 1: the path a -> b -> c (a highest); component 2: the chain
// d > e > f > g > h, five vertices.  The chain's arcs come first, so the
// path, holding the last arc, is grown (and numbered) first.
std::shared_ptr<Flow> pathAndChain() {
  auto flow = preparedFlow({"a", "b", "c", "d", "e", "f", "g", "h"}, {3, 4, 5, 6, 0, 1},
                           {4, 5, 6, 7, 1, 2}, {1, 1, 1, 1, 1, 1});
  flow->solve(true);
  return flow;
}

std::string potentialReport(const Flow& flow, bool sort) {
  return stdoutOf([&] { flow.printPotential(kPotentialTitle, sort, true, 11, 9); });
}

std::string weightReport(const Flow& flow, bool sort) {
  return stdoutOf([&] { flow.printWeight(kWeightTitle, sort, true, 11, 9); });
}

const std::string kChainCritical = "max inc (5% quantile) = 9.9" + kDeg + " (Lindqvar)\n" +
                                   "max inc (10% quantile) = 11.75" + kDeg + " (Lindqvar)\n\n";

TEST(PotentialReport, TwoComponentsLineByLine) {
  const auto flow = pathAndChain();
  ASSERT_EQ(flow->getComponents().at(1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(potentialReport(*flow, false),
            "  Potential\n  ---------\n"
            "Comp_1 (node -> X):\n"
            "     a(0) -> 1\n"
            "     b(1) -> 0\n"
            "     c(2) -> -1\n"
            " inc = 0" + kDeg + "\n"
            "Comp_2 (node -> X):\n"
            "     d(3) -> 2\n"
            "     e(4) -> 1\n"
            "     f(5) -> 0\n"
            "     g(6) -> -1\n"
            "     h(7) -> -2\n"
            " inc = 0" + kDeg + "\n" + kChainCritical + "\n");
}

TEST(WeightReport, UnsortedLabelsInAFieldOfEight) {
  const auto flow = pathAndChain();
  EXPECT_EQ(weightReport(*flow, false),
            "  Weight\n  ------\n"
            "Comp_1 (node -> W):\n"
            "       a -> 0.571429\n"
            "       b -> 0.285714\n"
            "       c -> 0.142857\n"
            " inc = 0" + kDeg + "\n"
            "Comp_2 (node -> W):\n"
            "       d -> 0.516129\n"
            "       e -> 0.258065\n"
            "       f -> 0.129032\n"
            "       g -> 0.0645161\n"
            "       h -> 0.0322581\n"
            " inc = 0" + kDeg + "\n" + kChainCritical + "\n");
}

// The unsorted heading takes the entry width as its field; the sorted one
// takes the title width, and its labels the full entry width.
TEST(WeightReport, FieldWidthsFollowTheListingKind) {
  auto flow = preparedFlow({"a", "b"}, {0}, {1}, {2.0}, "sum");
  flow->solve(true);
  EXPECT_EQ(stdoutOf([&] { flow->printWeight("", false, true, 30, 25); }),
            std::string(7, ' ') + "Comp_1 (node -> W):\n" + std::string(7, ' ') + "a -> 0.8\n" +
                std::string(7, ' ') + "b -> 0.2\n" + std::string(17, ' ') + "inc = 0" + kDeg +
                "\n\n");
  EXPECT_EQ(stdoutOf([&] { flow->printWeight("", true, true, 30, 25); }),
            std::string(12, ' ') + "Comp_1 (node -> W) (sorted):\n" + std::string(24, ' ') +
                "a -> 0.8\n" + std::string(24, ' ') + "b -> 0.2\n" + std::string(17, ' ') +
                "inc = 0" + kDeg + "\n\n");
}

TEST(PotentialReport, SortedStarListsTiesWithTheLargerLabelFirst) {
  auto flow = preparedFlow({"a", "b", "c"}, {0, 0}, {1, 2}, {1.0, 1.0});
  flow->solve(true);
  ASSERT_EQ(flow->getCompX().at(1).at("b"), flow->getCompX().at(1).at("c"));
  EXPECT_EQ(potentialReport(*flow, true),
            "  Potential\n  ---------\n"
            "Comp_1 (node -> X) (sorted):\n"
            "     a(0) -> 0.666667\n"
            "     c(2) -> -0.333333\n"
            "     b(1) -> -0.333333\n"
            " inc = 0" + kDeg + "\n\n");
}

TEST(PotentialReport, RangeRescalesEachComponentOnItsOwn) {
  auto flow = pathAndChain();
  flow->setXrange({0.0, 10.0});
  EXPECT_EQ(potentialReport(*flow, false),
            "  Potential\n  ---------\n"
            "Comp_1 (node -> X):\n"
            "     a(0) -> 10\n"
            "     b(1) -> 5\n"
            "     c(2) -> 0\n"
            " inc = 0" + kDeg + "\n"
            "Comp_2 (node -> X):\n"
            "     d(3) -> 10\n"
            "     e(4) -> 7.5\n"
            "     f(5) -> 5\n"
            "     g(6) -> 2.5\n"
            "     h(7) -> 0\n"
            " inc = 0" + kDeg + "\n" + kChainCritical + "\n");
  // The report rescales a copy only.
  EXPECT_EQ(flow->getCompX().at(1).at("a"), 1.0);
}

TEST(PotentialReport, RangeLeavesEqualPotentialsAlone) {
  // A purely circular flow: every potential is 0, the index is not a number.
  auto flow = preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3}, {1, 2, 3, 0}, {1, 1, 1, 1});
  flow->solve(true);
  flow->setXrange({0.0, 10.0});
  const std::string report = potentialReport(*flow, false);
  EXPECT_NE(report.find("     a(0) -> 0\n     b(1) -> 0\n     c(2) -> 0\n     d(3) -> 0\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" inc = -nan" + kDeg + "\n"), std::string::npos) << report;
}

TEST(PotentialReport, OpenLowerEndKeepsTheMinimum) {
  auto flow = pathAndChain();
  flow->setXrange({-std::numeric_limits<double>::infinity(), 10.0});
  const std::string report = potentialReport(*flow, false);
  // Path: -1 stays, 1 goes to 10; chain: -2 stays, 2 goes to 10.
  EXPECT_NE(report.find("     a(0) -> 10\n     b(1) -> 4.5\n     c(2) -> -1\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("     d(3) -> 10\n     e(4) -> 7\n     f(5) -> 4\n     g(6) -> 1\n"
                        "     h(7) -> -2\n"),
            std::string::npos)
      << report;
}

TEST(PotentialReport, WithoutPotentialsOnlyTheTitleAndAnEmptyLine) {
  const Flow flow("empty");
  EXPECT_EQ(potentialReport(flow, false), kPotentialTitle + "\n\n");
  EXPECT_EQ(weightReport(flow, true), kWeightTitle + "\n\n");
  EXPECT_EQ(stdoutOf([&] { flow.printPotential("", false, true, 11, 9); }), "\n");
}

// Weight labels: a name p.q with integers p and q, not both 0, gets the index
// q - 1; every other name, including those the rule cannot read, is its own
// label.
TEST(WeightReport, LabelRules) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"3.2", "3.2(1)"}, {"alpha", "alpha"}, {"0.0", "0.0"},   {"1.1", "1.1(0)"},
      {"0.5", "0.5(4)"}, {"2.0", "2.0(-1)"}, {"-1.3", "-1.3(2)"}, {"7.12x", "7.12x(11)"},
      {"4.3.9", "4.3.9(2)"}, {"A.B", "A.B"}, {"3.", "3."},      {"x.5", "x.5"},
      {"5.x", "5.x"},    {".5", ".5"},      {"3..5", "3..5"},  {"1.99999999999", "1.99999999999"}};
  for (const auto& [name, label] : cases) {
    auto flow = preparedFlow({name, "zz"}, {0}, {1}, {1.0});
    flow->solve(true);
    const std::string report = stdoutOf([&] { flow->printWeight("", false, true, 11, 9); });
    EXPECT_NE(report.find("\n" + std::string(label.size() < 8 ? 8 - label.size() : 0, ' ') +
                          label + " -> 0.666667\n"),
              std::string::npos)
        << name << " gave\n" << report;
  }
}

// A path long enough to be put in label order in several merged runs, whose
// names begin one another, hold brackets and digits, and are of the form
// p.q for the weight table, and whose flows leave equal potentials on
// neighbours.  The tables must list the labels as a map of whole label texts
// orders them, and sort by value (larger label first on ties) on request.
class LongPathLabels : public ::testing::Test {
 protected:
  static constexpr int kVertices = 100003;

  // Families of names around "w<k>" (vertex p) and "3.<k>": each name with
  // names that continue it by part of its own label or by other brackets
  // and digits.
  static std::vector<std::string> names() {
    std::vector<std::string> names;
    std::set<std::string> used;
    const auto add = [&](const std::string& name) {
      if (names.size() < static_cast<std::size_t>(kVertices) && used.insert(name).second)
        names.push_back(name);
    };
    for (int k = 0; names.size() < static_cast<std::size_t>(kVertices); ++k) {
      const std::string w = "w" + std::to_string(k);
      const std::string p = std::to_string(names.size());
      for (const std::string& tail : {std::string(), std::string("("), "(" + p, "(" + p + ")", "(" + p + ")(",
                                      std::string("(1"), std::string(")"), std::string("0"), std::string("((")})
        add(w + tail);
      const std::string d = "3." + std::to_string(k);
      for (const std::string& tail : {std::string(), std::string("("), "(" + std::to_string(k - 1),
                                      "(" + std::to_string(k - 1) + ")", std::string("0")})
        add(d + tail);
    }
    return names;
  }

  static std::shared_ptr<Flow> flow() {
    std::vector<int> heads;
    std::vector<int> tails;
    std::vector<double> values;
    for (int v = 0; v + 1 < kVertices; ++v) {
      heads.push_back(v);
      tails.push_back(v + 1);
      values.push_back(v % 5 == 0 ? 0.0 : (v % 3) - 0.5);
    }
    auto path = preparedFlow(names(), heads, tails, values);
    path->solve(true);
    return path;
  }

  // The block of the component, from its heading to its last entry.
  static std::string expectedBlock(std::string heading, const std::map<std::string, double>& byLabel,
                                   bool sort, int width) {
    std::vector<std::pair<std::string, double>> entries(byLabel.begin(), byLabel.end());
    if (sort) {
      heading += " (sorted)";
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first > b.first;
      });
    }
    std::ostringstream out;
    out << heading << ":\n";
    for (const auto& [label, value] : entries) out << std::setw(width) << label << " -> " << value << "\n";
    return out.str();
  }

  // Names of the form p.q (here always with p = 3: q is the number after
  // "3.", whatever follows it) get q - 1.
  static std::string weightLabelOf(const std::string& name) {
    if (name.rfind("3.", 0) != 0) return name;
    return name + "(" + std::to_string(std::stol(name.substr(2)) - 1) + ")";
  }
};

TEST_F(LongPathLabels, PotentialsInLabelOrderAndByValue) {
  const auto path = flow();
  const std::vector<std::string> all = names();
  std::map<std::string, double> byLabel;
  for (int v = 0; v < kVertices; ++v)
    byLabel.emplace(all[static_cast<std::size_t>(v)] + "(" + std::to_string(v) + ")", path->getX()[v]);
  for (const bool sort : {false, true}) {
    const std::string report = stdoutOf([&] { path->printPotentialOf(1, sort, 11, 9); });
    const std::string want = expectedBlock("Comp_1 (node -> X)", byLabel, sort, 9);
    EXPECT_EQ(report.substr(0, want.size()), want) << (sort ? "sorted" : "by label");
  }
}

TEST_F(LongPathLabels, WeightsInLabelOrderAndByValue) {
  const auto path = flow();
  const std::vector<std::string> all = names();
  std::map<std::string, double> byLabel;
  for (int v = 0; v < kVertices; ++v) byLabel.emplace(weightLabelOf(all[static_cast<std::size_t>(v)]), path->getW()[v]);
  const std::string unsorted = stdoutOf([&] { path->printWeightOf(1, false, 11, 9); });
  std::string want = expectedBlock("Comp_1 (node -> W)", byLabel, false, 8);
  EXPECT_EQ(unsorted.substr(0, want.size()), want);
  const std::string sorted = stdoutOf([&] { path->printWeightOf(1, true, 11, 9); });
  want = expectedBlock("Comp_1 (node -> W)", byLabel, true, 9);
  EXPECT_EQ(sorted.substr(0, want.size()), want);
}

// The bundled pairwise-comparison example: every arc states how many times
// its head is preferred over its tail, so after logarithms the weights are
// the normalised geometric means of the rows of the comparison matrix.
TEST(ExampleFiles, CarCriteriaWeightsAreRowGeometricMeans) {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind("/tests/")) + "/examples/car_criteria.flow";
  txtFlow reader(path);
  const std::shared_ptr<Flow> flow = reader.makeFlow();
  flow->logFlow();
  flow->makeFlow();
  ASSERT_EQ(flow->getNcomp(), 1);
  ASSERT_TRUE(flow->isComplete(1));
  flow->solve(true);

  const std::size_t n = reader.getVertices().size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  for (std::size_t e = 0; e < reader.getFlowvalues().size(); ++e) {
    const auto h = static_cast<std::size_t>(reader.getInIdx()[e]);
    const auto t = static_cast<std::size_t>(reader.getOutIdx()[e]);
    a[h][t] = reader.getFlowvalues()[e];
    a[t][h] = 1.0 / reader.getFlowvalues()[e];
  }
  std::vector<double> means;
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    a[i][i] = 1.0;
    double product = 1.0;
    for (const double r : a[i]) {
      ASSERT_GT(r, 0.0) << "a pair without a comparison in row " << i;
      product *= r;
    }
    means.push_back(std::pow(product, 1.0 / static_cast<double>(n)));
    total += means.back();
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = reader.getVertices()[i];
    EXPECT_NEAR(flow->getNameW().at(name), means[i] / total, 1e-12) << name;
  }
}

}  // namespace
}  // namespace quorin
