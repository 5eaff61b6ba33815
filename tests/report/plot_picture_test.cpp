// The summary a picture is drawn from: which components are drawn and named,
// which list only their ends, and the axis, against hand-worked values.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/plot_picture.h"
#include "report/plot_svg.h"

namespace quorin {
namespace {

using Runs = std::vector<std::pair<int, int>>;

TEST(PlotPicture, LeftOutIdsInRuns) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::vector<std::size_t> drawn;
    Runs runs;
  };
  const std::vector<Case> cases = {
      {"nothing left out", {1, 2, 3}, {0, 1, 2}, {}},
      {"runs around drawn ones", {1, 2, 3, 4, 5, 6, 7}, {1, 4}, {{1, 1}, {3, 4}, {6, 7}}},
      {"a gap in the ids breaks a run", {1, 2, 4, 5, 9}, {}, {{1, 2}, {4, 5}, {9, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(leftOutRuns(c.ids, c.drawn), c.runs) << c.what;
}

// Ids 1, 3, 5, ..., 199 with the first 12 drawn: 88 runs of one id each.
// The picture keeps 41 (40 to name and one to say that more follow).
TEST(PlotPicture, LeftOutRunsStopOneAfterThoseNamed) {
  std::vector<int> ids;
  for (int id = 1; id < 200; id += 2) ids.push_back(id);
  std::vector<std::size_t> drawn;
  for (std::size_t k = 0; k < 12; ++k) drawn.push_back(k);
  const Runs runs = leftOutRuns(ids, drawn);
  ASSERT_EQ(runs.size(), 41u);
  EXPECT_EQ(runs.front(), std::make_pair(25, 25));
  EXPECT_EQ(runs.back(), std::make_pair(105, 105));

  PlotPicture picture;
  picture.flowName = "gaps";
  picture.componentCount = ids.size();
  picture.leftOut = runs;
  picture.panels.resize(12);
  picture.isolatedCount = 12;
  for (int k = 0; k < 10; ++k) picture.isolatedNames.push_back("alone" + std::to_string(k));
  const std::string svg = plotSvg(picture);
  // The 40th run named is id 103; then an ellipsis.
  EXPECT_NE(svg.find("The 12 largest of 100 components are shown; left out: 25, 27, "), std::string::npos);
  EXPECT_NE(svg.find(", 101, 103, \xE2\x80\xA6.</text>"), std::string::npos);
  EXPECT_NE(svg.find("Not compared with any other: 12 alternatives (alone0, alone1, "), std::string::npos);
  EXPECT_NE(svg.find("alone9, \xE2\x80\xA6)</text>"), std::string::npos);
}

TEST(PlotPicture, TheLargestComponentsDrawnEarlierFirstOnTies) {
  const std::vector<std::size_t> sizes = {5, 9, 9, 2, 9, 7};
  PlotLimits limits;
  limits.components = 3;
  EXPECT_EQ(plottedComponents(sizes, limits), (std::vector<std::size_t>{1, 2, 4}));
  limits.components = 4;
  EXPECT_EQ(plottedComponents(sizes, limits), (std::vector<std::size_t>{1, 2, 4, 5}));
  limits.components = 6;
  EXPECT_EQ(plottedComponents(sizes, limits), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// Above 60 vertices (and above twice the 25 listed) only the ends are listed.
TEST(PlotPicture, OnlyLargerComponentsListTheirEnds) {
  for (const auto& [n, ends] : std::vector<std::pair<std::size_t, bool>>{
           {2, false}, {50, false}, {51, false}, {60, false}, {61, true}, {1000000, true}})
    EXPECT_EQ(listsEndsOnly(n), ends) << n << " vertices";
}

// The axis holds every potential and the bars of the listed rows, with 4%
// of its width as margin each side; worked by hand.
TEST(PlotPicture, AxisHoldsPotentialsAndErrorBars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  PlotPanel panel;
  panel.top = {{"a", 1.0, nan, 1}, {"b", 0.5, 1.0, 2}};
  // Bars reach 0.5 -+ 1.96: from -1.46 to 2.46, a width of 3.92, margin 0.1568.
  auto [lo, hi] = plotAxis(0.0, 1.0, panel);
  EXPECT_NEAR(lo, -1.6168, 1e-12);
  EXPECT_NEAR(hi, 2.6168, 1e-12);
  panel.top = {{"a", 1.0, nan, 1}};
  std::tie(lo, hi) = plotAxis(0.0, 1.0, panel);  // margin 0.04
  EXPECT_NEAR(lo, -0.04, 1e-12);
  EXPECT_NEAR(hi, 1.04, 1e-12);
  std::tie(lo, hi) = plotAxis(3.0, 3.0, panel);  // all equal: one unit each side
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 4.0);
  panel.top = {{"a", nan, nan, 0}};
  std::tie(lo, hi) = plotAxis(inf, -inf, panel);  // nothing finite
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 1.0);
}

}  // namespace
}  // namespace quorin
