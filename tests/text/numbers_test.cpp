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

// Only texts whose exact decimal value is whole are indices: a double would
// round "3.0000000000000000001" to 3.
TEST(ParseIndex, ExactWholeValueOfTheDigits) {
  struct Case {
    const char* text;
    bool valid;
    int value;
  };
  const Case cases[] = {
      {"3.0000000000000000001", false, 0}, {"1000000000.00000001", false, 0},
      {"2.9999999999999999999", false, 0}, {"3.000000000000000000e+00", true, 3},
      {"300e-2", true, 3},                 {"0.03e2", true, 3},
      {"-0.0", true, 0},                   {"0e999999999999999999", true, 0},
      {"1e-999999999999999999", false, 0}, {"1e999999999999999999", false, 0},
      {"2147483647.000", true, 2147483647}, {"21474836470e-1", true, 2147483647},
      {"2147483648e0", false, 0},          {"-2147483648e0", true, -2147483647 - 1},
      {"5.", true, 5},                     {".5e1", true, 5},
      {"inf", false, 0},                   {"nan", false, 0},
  };
  for (const Case& c : cases) {
    int index = 7;
    EXPECT_EQ(parseIndex(c.text, index), c.valid) << c.text;
    EXPECT_EQ(index, c.valid ? c.value : 7) << c.text;
  }
}

}  // namespace
}  // namespace quorin
