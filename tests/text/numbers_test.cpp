#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <random>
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

// The list readers' fast forms against std::from_chars itself: where the
// number ends and its value to the bit, on edge texts and on a million
// random decimal texts of every length, with and without sign, point,
// exponent and the bytes that may follow a number.
struct Leading {
  std::ptrdiff_t end = -1;  // -1: refused
  double value = 0.0;
};

Leading fromCharsIndex(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return {};
  return {end - text.data(), static_cast<double>(value)};
}

Leading fromCharsFlowValue(const std::string& text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return {};
  return {end - text.data(), static_cast<double>(value)};
}

template <typename Number>
Leading fastForm(const std::string& text, const char* (*read)(const char*, const char*, Number&)) {
  Number value{};
  const char* end = read(text.data(), text.data() + text.size(), value);
  if (end == nullptr) return {};
  return {end - text.data(), static_cast<double>(value)};
}

void expectSameAsFromChars(const std::string& text) {
  const Leading index = fastForm(text, leadingIndex);
  const Leading wantIndex = fromCharsIndex(text);
  ASSERT_EQ(index.end, wantIndex.end) << "index " << text;
  if (index.end >= 0) {
    ASSERT_EQ(index.value, wantIndex.value) << "index " << text;
  }
  const Leading flow = fastForm(text, leadingFlowValue);
  const Leading wantFlow = fromCharsFlowValue(text);
  ASSERT_EQ(flow.end, wantFlow.end) << "flow value " << text;
  if (flow.end >= 0) {
    ASSERT_EQ(std::signbit(flow.value), std::signbit(wantFlow.value)) << text;
    ASSERT_EQ(flow.value, wantFlow.value) << "flow value " << text;
  }
}

TEST(LeadingNumbers, SameAsFromChars) {
  for (const std::string text :
       {"", "-", ".", "-.", "0", "-0", "-0.0", "00", "007", ".5", "5.", "-.5", "5.e3", "1e", "1.5e",
        "1.5e+", "1e5", "1E-5", "0x1", "+1", "inf", "nan", "2147483647", "2147483648", "-2147483648",
        "-2147483649", "999999999", "1000000000", "0000000000012", "9999999", "10000000", "16777217",
        "0.1", "0.3", "1.0000001", "3.4028235e38", "1e39", "1,2", "7 ", "7}", "7#", "1.2.3", "--1"})
    expectSameAsFromChars(text);
  std::mt19937_64 random(5);
  const char* const trailers[] = {"", ",", " ", "}", "e3", "E-2", "e", "x", ".", "#"};
  for (int i = 0; i < 1000000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(random() % 12);
    for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
    if (random() % 2 == 0) {
      text += '.';
      const int decimals = static_cast<int>(random() % 12);
      for (int k = 0; k < decimals; ++k) text += static_cast<char>('0' + random() % 10);
    }
    text += trailers[random() % 10];
    expectSameAsFromChars(text);
  }
}

}  // namespace
}  // namespace quorin
