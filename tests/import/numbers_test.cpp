/*
 * Checks how the importer reads numbers, writes them, and decides whether they survive as flow
 * values. parseNumber and parseRatio return an empty optional for a field they cannot take as a
 * whole, so there is no partial result. appendNumber must write text that reads back to the same
 * double. fitsFlowValue guards the upper end of single precision and keepsFlowValue the lower end,
 * each tested right at its rounding limit.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "import/numbers.h"

namespace quorin::importer {
namespace {

// Outer blanks and one leading sign are allowed. Hexadecimal, "inf" and "nan" are refused although
// strtod would accept them, and so is "1e400", which overflows a double.
TEST(ImportNumbers, WholeFieldsOnly) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"3", 3.0},       {" 2.5 ", 2.5}, {"+4", 4.0},        {"-0.5", -0.5},   {".5", 0.5},
      {"1e3", 1000.0},  {"1E-2", 0.01}, {"", std::nullopt}, {" ", std::nullopt},
      {"2abc", std::nullopt}, {"1,5", std::nullopt}, {"+-1", std::nullopt},
      {"++1", std::nullopt},  {"0x10", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},  {"1e400", std::nullopt}, {"1 2", std::nullopt},
      {"1/2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.number) << "'" << c.text << "'";
}

// A field without a slash counts as a plain number. Both parts of "1e300/1e-300" are finite, but
// the quotient 1e600 is not, so the result is checked as well as the parts.
TEST(ImportNumbers, FractionsAreQuotientsOfTwoNumbers) {
  struct Case {
    const char* text;
    std::optional<double> ratio;
  };
  const Case cases[] = {
      {"1/3", 1.0 / 3.0}, {" 1 / 4 ", 0.25}, {"2.5/0.5", 5.0}, {"7", 7.0}, {"-1/2", -0.5},
      {"1/0", std::nullopt}, {"1/-0", std::nullopt}, {"1/2/3", std::nullopt},
      {"/2", std::nullopt},  {"2/", std::nullopt},   {"1e300/1e-300", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRatio(c.text), c.ratio) << "'" << c.text << "'";
}

TEST(ImportNumbers, WrittenNumbersReadBackExactly) {
  // The fixed seed makes every run test the same values.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int k = 0; k < 2000; ++k) {
    const double value = std::ldexp(mantissa(random), exponent(random));
    std::string text;
    appendNumber(text, value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  std::string text;
  appendNumber(text, 0.1);
  appendNumber(text, 1.0 / 3.0);
  appendNumber(text, 3.0);
  // Texts are appended without a separator, so the caller has to add one: "0.1",
  // "0.3333333333333333" and "3" run together.
  EXPECT_EQ(text, "0.10.33333333333333333");
}

TEST(ImportNumbers, FlowValuesMustStayFiniteInSinglePrecision) {
  const double largest = FLT_MAX;
  EXPECT_TRUE(fitsFlowValue(largest));
  EXPECT_TRUE(fitsFlowValue(-largest));
  // Just below half a unit above the largest float, strtof still rounds down.
  const double halfUlp = std::ldexp(1.0, 103);
  // The largest float is 2^128 - 2^104 and floats there lie 2^104 apart, so half a step is 2^103.
  // This is the last double before that midpoint.
  const double justBelow = std::nextafter(largest + halfUlp, 0.0);
  EXPECT_TRUE(fitsFlowValue(justBelow));
  EXPECT_TRUE(std::isfinite(std::strtof(std::to_string(justBelow).c_str(), nullptr)));
  // At the midpoint itself, ties go to the even neighbour, which is 2^128 and thus infinite as a
  // float.
  EXPECT_FALSE(fitsFlowValue(largest + halfUlp));
  EXPECT_FALSE(fitsFlowValue(1e39));
}

// Values that single precision turns into 0 or a subnormal number are lost;
// 0 itself and the smallest normal float are kept, on either side of 0.
TEST(ImportNumbers, FlowValuesMustStayNormalInSinglePrecision) {
  const double smallest = FLT_MIN;
  for (const double kept : {0.0, smallest, -smallest, 1e-37, 1.0})
    EXPECT_TRUE(keepsFlowValue(kept)) << kept;
  // Half a float subnormal spacing below FLT_MIN still rounds up to it.
  EXPECT_TRUE(keepsFlowValue(smallest - std::ldexp(1.0, -151)));
  // Subnormal floats lie 2^-149 apart, so FLT_MIN - 2^-150 is the midpoint above the largest
  // subnormal. The next double towards 0 rounds down to that subnormal and is lost; 1e-50 even
  // becomes 0.
  for (const double lost : {std::nextafter(smallest - std::ldexp(1.0, -150), 0.0), 1e-39,
                            -1e-40, 1e-45, 1e-50, 1e-300})
    EXPECT_FALSE(keepsFlowValue(lost)) << lost;
}

}  // namespace
}  // namespace quorin::importer
