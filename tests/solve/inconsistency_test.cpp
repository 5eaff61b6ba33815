#include <cmath>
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

using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

const std::string kDeg = "\xC2\xB0";

TEST(Inconsistency, CycleWithADiagonalIsSixtyDegrees) {
  auto flow = preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3, 0}, {1, 2, 3, 0, 2},
                           {1, 1, 1, 1, 2});
  flow->solve(true);
  const auto vectors = flow->setComponentFlowVector(1);
  EXPECT_EQ(vectors.at("F"), (std::vector<double>{1, 1, 1, 1, 2}));
  EXPECT_EQ(flow->getIncIdx().at(1), 60.0);
  EXPECT_EQ(flow->setInconsistencyIndex(1), 60.0);
}

// All potential differences zero: the ratio is 0/0.  The clamp at 1 must not
// turn that NaN into 1 (an index of 0).
TEST(Inconsistency, PurelyCircularFlowIsNotANumber) {
  auto flow = preparedFlow({"a", "b", "c", "d"}, {0, 1, 2, 3}, {1, 2, 3, 0}, {1, 1, 1, 1});
  flow->solve(true);
  EXPECT_TRUE(std::isnan(flow->getIncIdx().at(1)));
}

TEST(Inconsistency, TreesAreConsistent) {
  // A star and a path in one flow: two trees.
  auto flow = preparedFlow(numberedNames(7), {0, 0, 0, 4, 5}, {1, 2, 3, 5, 6},
                           {0.3, -2.0, 7.5, 1.25, 1e-3});
  flow->solve(true);
  ASSERT_EQ(flow->getNcomp(), 2);
  EXPECT_EQ(flow->getIncIdx().at(1), 0.0);
  EXPECT_EQ(flow->getIncIdx().at(2), 0.0);
}

TEST(Inconsistency, IndexIsRoundedToTwoDecimals) {
  // Triangle whose third arc contradicts the other two: potentials 1/3, 0,
  // -1/3, cos = 1/sqrt(3), about 54.7356 degrees.
  auto flow = preparedFlow({"a", "b", "c"}, {0, 1, 2}, {1, 2, 0}, {1, 1, 0}, "sum");
  flow->solve(true);
  const double angle = std::acos(1.0 / std::sqrt(3.0)) * 180.0 / 3.141592653589793;
  EXPECT_EQ(flow->getIncIdx().at(1), std::round(angle * 100.0) / 100.0);
  EXPECT_DOUBLE_EQ(flow->getIncIdx().at(1), 54.74);
}

TEST(Inconsistency, CriticalValueTables) {
  const std::vector<std::pair<int, std::pair<double, double>>> table{
      {4, {5.32, 7.65}},    {5, {9.9, 11.75}},    {6, {12.7, 14.25}},   {7, {14.68, 16.01}},
      {8, {16.13, 17.3}},   {9, {17.23, 18.29}},  {10, {18.03, 19.0}},  {11, {18.78, 19.67}},
      {12, {19.3, 20.13}},  {13, {19.79, 20.57}}, {14, {20.2, 20.95}},  {15, {20.55, 21.25}},
      {3, {0.0, 0.0}},      {16, {0.0, 0.0}},     {0, {0.0, 0.0}},      {-4, {0.0, 0.0}}};
  for (const auto& [n, values] : table) {
    EXPECT_EQ(Flow::getIncIdx_05(n), values.first) << n;
    EXPECT_EQ(Flow::getIncIdx_10(n), values.second) << n;
  }
}

// Exposes the members the printout reads.
class PrintableFlow : public Flow {
 public:
  PrintableFlow(std::vector<int> nodes, double index) : Flow("p") {
    components_[1] = std::move(nodes);
    incIdx_[1] = index;
  }
};

TEST(Inconsistency, PrintoutForMoreThanThreeVertices) {
  const PrintableFlow flow({0, 1, 2, 3, 4}, 60.0);
  EXPECT_EQ(stdoutOf([&] { flow.printInconsistency(1, 7); }),
            " inc = 60" + kDeg + "\n" +
            "max inc (5% quantile) = 9.9" + kDeg + " (Lindqvar)\n" +
            "max inc (10% quantile) = 11.75" + kDeg + " (Lindqvar)\n\n");
}

TEST(Inconsistency, PrintoutForThreeVerticesHasOnlyTheIndex) {
  const PrintableFlow flow({0, 1, 2}, 12.34);
  EXPECT_EQ(stdoutOf([&] { flow.printInconsistency(1, 7); }), " inc = 12.34" + kDeg + "\n");
}

TEST(Inconsistency, PrintoutBeyondTheTablesShowsZeroCriticalValues) {
  std::vector<int> nodes;
  for (int v = 0; v < 16; ++v) nodes.push_back(v);
  const PrintableFlow flow(nodes, 3.5);
  EXPECT_EQ(stdoutOf([&] { flow.printInconsistency(1, 7); }),
            " inc = 3.5" + kDeg + "\n" +
            "max inc (5% quantile) = 0" + kDeg + " (Lindqvar)\n" +
            "max inc (10% quantile) = 0" + kDeg + " (Lindqvar)\n\n");
}

// Wider fields pad the two long texts as well (24 and 25 characters).
TEST(Inconsistency, PrintoutFieldWidths) {
  const PrintableFlow flow({0, 1, 2, 3}, 0.0);
  EXPECT_EQ(stdoutOf([&] { flow.printInconsistency(1, 17); }),
            std::string(11, ' ') + "inc = 0" + kDeg + "\n" + std::string(2, ' ') +
                "max inc (5% quantile) = 5.32" + kDeg + " (Lindqvar)\n" + std::string(2, ' ') +
                "max inc (10% quantile) = 7.65" + kDeg + " (Lindqvar)\n\n");
}

}  // namespace
}  // namespace quorin
