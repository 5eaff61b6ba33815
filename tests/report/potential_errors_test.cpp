// The potential table with standard errors: alignment, the range, trees, and
// the line of an estimate.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flow.h"
#include "report/potential_errors.h"
#include "solve/results.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::preparedFlow;
using testing_support::stdoutOf;

// The triangle a -> b -> c, a -> c, every value 1 (potentials -2/3, 0, 2/3,
// sigma = 1/sqrt(3), each SE sqrt(2/27) = 0.272166), then the path d -> e.
std::shared_ptr<Flow> triangleAndPair() {
  auto flow = preparedFlow({"a", "b", "c", "d", "e"}, {1, 2, 2, 4}, {0, 1, 0, 3}, {1, 1, 1, 1});
  stdoutOf([&] { flow->solve(true); });
  return flow;
}

TEST(PotentialErrors, AlignedWithSigmaAndUndefinedForATree) {
  auto flow = triangleAndPair();
  Results results = collectResults(*flow, false);
  addStandardErrors(*flow, results);
  const std::string deg = "\xC2\xB0";
  EXPECT_EQ(stdoutOf([&] { printPotentialBlocksWithErrors(*flow, results, false); }),
            "Comp_1 (node -> X):\n"
            "     d(3) -> -0.5\n"
            "     e(4) -> 0.5\n"
            " SE undefined: no arc beyond a spanning tree\n"
            " inc = 0" + deg + "\n"
            "Comp_2 (node -> X \xC2\xB1 SE):\n"
            "     a(0) -> -0.666667 \xC2\xB1 0.272166\n"
            "     b(1) -> 0         \xC2\xB1 0.272166\n"
            "     c(2) -> 0.666667  \xC2\xB1 0.272166\n"
            " sigma = 0.57735\n"
            " inc = 19.47" + deg + "\n");
}

// With the range 0..4 the triangle's potentials stretch by 3, and so do
// their SEs; an estimate says how it was found.
TEST(PotentialErrors, ScaledWithTheRangeAndEstimateStated) {
  auto flow = triangleAndPair();
  flow->setXrange({0.0, 4.0});
  Results results = collectResults(*flow, false);
  addStandardErrors(*flow, results);
  results.components.erase(results.components.begin());
  results.components[0].seMethod = "estimate";
  results.components[0].seAccuracy = 0.00852876;
  results.components[0].seProbes = 40;
  EXPECT_EQ(stdoutOf([&] { printPotentialBlocksWithErrors(*flow, results, true); }),
            "Comp_2 (node -> X \xC2\xB1 SE) (sorted):\n"
            "     c(2) -> 4 \xC2\xB1 0.816497\n"
            "     b(1) -> 2 \xC2\xB1 0.816497\n"
            "     a(0) -> 0 \xC2\xB1 0.816497\n"
            " sigma = 0.57735\n"
            " SE estimated from 40 random probes: each within 0.86% at 95% confidence\n"
            " inc = 19.47\xC2\xB0\n");
  results.components[0].seAccuracy = std::numeric_limits<double>::infinity();
  EXPECT_NE(stdoutOf([&] { printPotentialBlocksWithErrors(*flow, results, true); })
                .find(" SE estimated from 40 random probes: accuracy unknown, the estimate has not settled\n"),
            std::string::npos);
}

// The SE in the units printed is se · |scaledHi - scaledLo| / (hi - lo),
// finite wherever that is; long double (wider exponents on this machine)
// serves as the reference where the double steps would overflow.  Ordinary
// cases keep today's digits: se times the stretch.
TEST(PotentialErrors, StretchedWithTheRangeWithoutOverflow) {
  struct Case {
    const char* what;
    double se, lo, hi, scaledLo, scaledHi;
  };
  const double largest = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"range 0..10", 0.1, -0.9, 0.6, 0.0, 10.0},
      {"reversed range", 0.1, -0.9, 0.6, 10.0, 0.0},
      {"tiny potentials onto 0..1e10: the stretch overflows", 3.7e-301, -1e-300, 1.6e-300, 0.0, 1e10},
      {"range -1e308..1e308: the scaled difference overflows", 0.5, -1.0, 1.0, -1e308, 1e308},
      {"the widest range", 0.25, -1.0, 2.0, -largest, largest},
      {"potentials +-1e308: their difference overflows", 1e300, -1e308, 1e308, 0.0, 1.0},
      {"the stretch underflows", 1e200, -1.0, 1e250, 0.0, 1e-100},
      {"a narrow range of huge potentials", 1e307, -1.5e308, 1.5e308, -1e-300, 1e-300},
  };
  for (const Case& c : cases) {
    const long double exact = static_cast<long double>(c.se) *
                              std::fabs(static_cast<long double>(c.scaledHi) - c.scaledLo) /
                              (static_cast<long double>(c.hi) - c.lo);
    const double got = errorInRange(c.se, c.lo, c.hi, c.scaledLo, c.scaledHi);
    ASSERT_TRUE(std::isfinite(got)) << c.what;
    EXPECT_NEAR(got / static_cast<double>(exact), 1.0, 1e-15) << c.what;
  }
  EXPECT_EQ(errorInRange(0.1, -0.9, 0.6, 0.0, 10.0), 0.1 * std::fabs((10.0 - 0.0) / (0.6 - -0.9)));
  EXPECT_EQ(errorInRange(0.3, 1.0, 1.0, 5.0, 5.0), 0.3);  // equal potentials keep their SE
  EXPECT_EQ(errorInRange(0.0, -1.0, 1.0, -1e308, 1e308), 0.0);
  EXPECT_TRUE(std::isnan(errorInRange(std::nan(""), -1.0, 1.0, -1e308, 1e308)));
}

}  // namespace
}  // namespace quorin
