// A component whose solve did not converge says so, from the solver to the
// run's outputs: a line on standard error in the report's numbering, the
// flow's verdict, and "converged": false in its JSON object alone.
#include <cmath>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "report/results_writer.h"
#include "solve/laplace_solver.h"
#include "solve/results.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

// A pair (vertices 0 and 1, solved densely) and a 30 x 30 grid after it,
// too large for the dense method, with noisy values.
std::shared_ptr<Flow> pairAndGrid() {
  constexpr int kSide = 30;
  std::vector<int> heads{1};
  std::vector<int> tails{0};
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const int v = 2 + r * kSide + c;
      if (c + 1 < kSide) {
        tails.push_back(v);
        heads.push_back(v + 1);
      }
      if (r + 1 < kSide) {
        tails.push_back(v);
        heads.push_back(v + kSide);
      }
    }
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::vector<double> values(heads.size());
  for (double& x : values) x = value(rng);
  return testing_support::preparedFlow(testing_support::numberedNames(2 + kSide * kSide), heads, tails, values);
}

TEST(SolveVerdict, AComponentThatDidNotConvergeSaysSoOnStandardErrorAndInItsResults) {
  LaplaceSettings capped;
  capped.forced = LaplaceMethod::conjugateGradient;
  capped.maxIterations = 3;
  LaplaceSettings failing;
  failing.external = [](const GroundedSystem& system) {
    ExternalSolution solution;
    solution.values.assign(static_cast<std::size_t>(system.rows), 0.0);
    solution.residual = 1.0;
    solution.status = SolveStatus::failed;
    solution.message = "the external solver gave up";
    return solution;
  };
  struct Case {
    const char* what;
    LaplaceSettings settings;
    // The grid's line on standard error, with K for its component number;
    // empty: it converged.
    const char* line;
  };
  const Case cases[] = {
      {"capped iteration", capped,
       "quorin: component K did not converge: relative residual [0-9.e+-]+ after 3 iterations "
       "\\(tolerance 1e-12\\); its potentials are approximate\n"},
      {"failed external solver", failing,
       "quorin: component K could not be solved: the external solver gave up; its potentials are not usable\n"},
      {"defaults", LaplaceSettings{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<Flow> flow = pairAndGrid();
    flow->setLaplaceSettings(c.settings);
    int grid = 0;
    for (const auto& [k, nodes] : flow->getComponents())
      if (nodes.size() > 2) grid = k;
    ASSERT_NE(grid, 0);
    ::testing::internal::CaptureStderr();
    flow->solve(true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string json = resultsText(collectResults(*flow, false), ResultsFormat::json);
    const std::string gridOpening = "{\"id\": " + std::to_string(grid) + ",";
    ASSERT_NE(json.find(gridOpening), std::string::npos);
    if (std::string(c.line).empty()) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(flow->allConverged());
      EXPECT_EQ(json.find("converged"), std::string::npos);
      continue;
    }
    std::string pattern = c.line;
    pattern.replace(pattern.find('K'), 1, std::to_string(grid));
    EXPECT_TRUE(std::regex_match(err, std::regex(pattern))) << err;
    EXPECT_FALSE(flow->allConverged());
    EXPECT_EQ(flow->solverFacts(grid).status, c.settings.external ? SolveStatus::failed : SolveStatus::notConverged);
    // Once, in the grid's object: the pair converged.
    const std::size_t field = json.find("\"converged\": false");
    ASSERT_NE(field, std::string::npos);
    EXPECT_EQ(json.find("\"converged\"", field + 1), std::string::npos);
    EXPECT_GT(field, json.find(gridOpening));
    EXPECT_LT(field, json.find("\"vertices\"", json.find(gridOpening)));
  }
}

}  // namespace
}  // namespace quorin
