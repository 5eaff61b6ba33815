// The fast number text must match the default stream formatting byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "number_text.h"

namespace quorin {
namespace {

template <typename Number>
std::string streamed(Number value, int width = 0) {
  std::ostringstream out;
  out.width(width);
  out << value;
  return out.str();
}

TEST(NumberText, DoublesMatchTheDefaultStreamFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{
      0.0, -0.0, 1.0, -1.0, 0.5, 1e-7, 1e-5, 0.0001, 0.00012345678, 123456.5, 1234565.0,
      999999.5, 999999.4, 100000.0, 1e6, 1e15, 1e100, 1.5e300, -2.5e-300, 1e-310,
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(), 0.1 + 0.2, 1.0 / 3.0, -2.0 / 3.0, 0.571429,
      0.142857142857, 2.5, 3.5, 0.125, 1e-4, 9.9999949e-5, 9.99995e-5, 12345.65, 0.30000000000000004,
      inf, -inf, std::nan(""), -std::nan("")};
  for (const double value : values) {
    std::string text;
    appendNumber(text, value);
    EXPECT_EQ(text, streamed(value)) << "value bits " << std::hexfloat << value;
  }
}

// Random bit patterns and random values near rounding boundaries of six digits.
TEST(NumberText, RandomDoublesMatchTheStream) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    if (i % 2 == 1) value = std::ldexp(static_cast<double>(bits % 2000001) - 1e6, (i % 61) - 30) / 4.0;
    std::string text;
    appendNumber(text, value);
    ASSERT_EQ(text, streamed(value)) << std::hexfloat << value;
  }
}

// Values as reports hold them: uniform over many decades, six-digit
// decimals and the ties between them nudged by an ulp either way, and the
// neighbourhoods of the decade and notation boundaries.
TEST(NumberText, ReportValuesMatchTheStream) {
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> decade(-20, 24);
  std::uniform_int_distribution<std::int64_t> sixDigits(100000, 9999999);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) values.push_back(unit(random) * std::pow(10.0, decade(random)));
  for (int i = 0; i < 100000; ++i) {
    // d.ddddd5 x 10^k: a tie in decimal, near one in binary.
    const double tie = static_cast<double>(sixDigits(random) * 10 + 5) * std::pow(10.0, decade(random) - 7);
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(-std::nextafter(tie, 1e300));
  }
  for (int k = -20; k <= 24; ++k) {
    const double edge = std::pow(10.0, k);
    for (const double factor : {1.0, 0.9999995, 0.99999949999, 0.9999995000001, 1.000005, 0.999999})
      for (double v = edge * factor, steps = 0; steps < 4; ++steps, v = std::nextafter(v, 1e300))
        values.push_back(v);
  }
  for (const double value : values) {
    std::string text;
    appendNumber(text, value);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", value);
    ASSERT_EQ(text, expected) << std::hexfloat << value;
  }
}

TEST(NumberText, FloatsAndIntegersMatchTheStream) {
  for (const float value : {0.1f, 3.14159265f, -1e-20f, 16777217.0f}) {
    std::string text;
    appendNumber(text, value);
    EXPECT_EQ(text, streamed(value));
  }
  std::string ints;
  appendNumber(ints, INT_MIN);
  appendNumber(ints, 0);
  appendNumber(ints, std::numeric_limits<std::size_t>::max());
  appendNumber(ints, static_cast<std::uint64_t>(-1));
  EXPECT_EQ(ints, streamed(INT_MIN) + "0" + streamed(std::numeric_limits<std::size_t>::max()) +
                      streamed(static_cast<std::uint64_t>(-1)));
}

// Integers of every width and sign: every value near a power of ten or a
// type limit, a whole small type, and millions of random values spread over
// all digit counts, each against std::to_chars.
template <typename Integer>
void expectIntegersLikeToChars(std::mt19937_64& random, int randomCount) {
  using Limits = std::numeric_limits<Integer>;
  std::vector<Integer> values{Limits::min(), Limits::max(), 0, 1};
  for (Integer power = 1;; power = static_cast<Integer>(power * 10)) {
    for (const int step : {-1, 0, 1}) {
      values.push_back(static_cast<Integer>(power + step));
      if constexpr (Limits::is_signed) values.push_back(static_cast<Integer>(-power - step));
    }
    if (power > Limits::max() / 10) break;
  }
  for (int i = 0; i < randomCount; ++i) {
    // A random bit length first, so that short numbers are as common as long ones.
    const std::uint64_t bits = random();
    const int length = static_cast<int>(random() % (8 * sizeof(Integer)));
    values.push_back(static_cast<Integer>(bits >> (63 - length)));
  }
  char want[32];
  char got[kNumberTextMax];
  for (const Integer value : values) {
    const char* wantEnd = std::to_chars(want, want + sizeof want, value).ptr;
    const char* gotEnd = writeNumber(got, value);
    ASSERT_EQ(std::string(got, static_cast<std::size_t>(gotEnd - got)),
              std::string(want, static_cast<std::size_t>(wantEnd - want)))
        << +value;
  }
}

TEST(NumberText, IntegersMatchToChars) {
  std::mt19937_64 random(11);
  expectIntegersLikeToChars<int>(random, 4000000);
  expectIntegersLikeToChars<unsigned>(random, 1000000);
  expectIntegersLikeToChars<long long>(random, 4000000);
  expectIntegersLikeToChars<unsigned long long>(random, 1000000);
  expectIntegersLikeToChars<std::size_t>(random, 100000);
  expectIntegersLikeToChars<short>(random, 0);
  expectIntegersLikeToChars<signed char>(random, 0);
  char wantText[8];
  char gotText[kNumberTextMax];
  // The whole of both 16-bit types.
  char* want = wantText;
  char* got = gotText;
  for (int value = SHRT_MIN; value <= USHRT_MAX; ++value) {
    const auto wide = static_cast<unsigned short>(value);
    ASSERT_EQ(std::string(got, writeNumber(got, wide)), std::string(want, std::to_chars(want, want + 8, wide).ptr));
    if (value > SHRT_MAX) continue;
    const auto narrow = static_cast<short>(value);
    ASSERT_EQ(std::string(got, writeNumber(got, narrow)), std::string(want, std::to_chars(want, want + 8, narrow).ptr));
  }
}

TEST(NumberText, PaddingActsLikeAStreamWidth) {
  for (const int width : {0, 1, 5, 8, 14}) {
    for (const double value : {-0.5, 2.0, 1234567.0, -1.23457e-300}) {
      std::string text;
      appendPaddedNumber(text, value, width);
      EXPECT_EQ(text, streamed(value, width)) << value << " in " << width;
    }
    std::string label;
    appendPadded(label, "a(0)", width);
    EXPECT_EQ(label, streamed(std::string("a(0)"), width));
    char buffer[32];
    EXPECT_EQ(std::string(buffer, writePadded(buffer, "a(0)", width)), label);
  }
}

}  // namespace
}  // namespace quorin
