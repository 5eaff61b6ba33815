#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "text/numbers.h"

namespace quorin {
namespace {

// Single precision ends where rounding reaches infinity: at the largest float
// plus half its spacing.  A plain number and the same number over 1 must agree
// on either side of that point.
TEST(ParseFlowValue, SinglePrecisionLimitForNumbersAndFractions) {
  const std::string below = "340282356779733623858607532500980858880";  // rounds to FLT_MAX
  const std::string limit = "340282356779733661637539395458142568448";  // the tie, to infinity
  for (const std::string& text : {below, below + "/1", "-" + below + "/1", "1/-" + below}) {
    double value = 0.0;
    EXPECT_TRUE(parseFlowValue(text, value)) << text;
  }
  double value = 0.0;
  ASSERT_TRUE(parseFlowValue(below + "/1", value));
  EXPECT_EQ(value, static_cast<double>(FLT_MAX));
  for (const std::string& text : {limit, limit + "/1", "-" + limit, "1/" + limit + "e-78"}) {
    value = 7.0;
    EXPECT_FALSE(parseFlowValue(text, value)) << text;
    EXPECT_EQ(value, 7.0) << "changed by " << text;
  }
}

TEST(ParseIndex, WholeValuesAtTheLimitsOfInt) {
  int index = 0;
  EXPECT_TRUE(parseIndex("2.147483647e9", index));
  EXPECT_EQ(index, 2147483647);
  EXPECT_TRUE(parseIndex("-2.147483648e9", index));
  EXPECT_EQ(index, -2147483647 - 1);
  for (const std::string text : {"2.147483648e9", "-2.147483649e9", "2147483647.5", "0.5e1x"}) {
    index = 7;
    EXPECT_FALSE(parseIndex(text, index)) << text;
    EXPECT_EQ(index, 7) << "changed by " << text;
  }
}

}  // namespace
}  // namespace quorin
