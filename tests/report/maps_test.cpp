/*
 * Checks how maps from labels to numbers are printed and how their values are rescaled, against
 * results worked by hand. The printing tests capture standard output through stdoutOf and compare
 * it character by character, so a changed blank fails them too. The rescaling tests change a map
 * in place and compare without a tolerance, so the arithmetic must hit the expected doubles
 * exactly.
 */
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "report/maps.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::stdoutOf;
using Values = std::map<std::string, double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(ShowMap, LabelOrderWithPaddedFields) {
  // The last argument is the label's field width: 4 puts three blanks before "a", while "long
  // label" overruns it and is printed whole.
  const Values values{{"b", 0.5}, {"a", -1.25}, {"long label", 1e-7}};
  EXPECT_EQ(stdoutOf([&] { showMap(values, "Head", 6, 4); }),
            "  Head:\n"
            "   a -> -1.25\n"
            "   b -> 0.5\n"
            "long label -> 1e-07\n");
  // An empty heading drops the heading line itself, not just its text.
  EXPECT_EQ(stdoutOf([&] { showMap(values, "", 6, 1); }),
            "a -> -1.25\nb -> 0.5\nlong label -> 1e-07\n");
}

// Ties are broken by the larger label first, whatever their number and
// wherever they stand.
TEST(ShowSortedMap, LargestFirstAndTiesByDescendingLabel) {
  const Values values{{"a", 1.0}, {"b", 3.0}, {"c", 1.0}, {"d", 3.0}, {"e", -2.0}, {"f", 1.0}};
  EXPECT_EQ(stdoutOf([&] { showSortedMap(values, "H", 3, 2); }),
            "  H (sorted):\n"
            " d -> 3\n"
            " b -> 3\n"
            " f -> 1\n"
            " c -> 1\n"
            " a -> 1\n"
            " e -> -2\n");
  EXPECT_EQ(stdoutOf([&] { showSortedMap(Values{}, "", 3, 2); }), "");
}

TEST(ShowSortedMap, NotANumberDoesNotDisturbTheOrder) {
  // NaN compares false with every number, so a plain comparison of values would not give a sort
  // the strict ordering it needs.
  const Values values{{"a", kNan}, {"b", 2.0}, {"c", kNan}, {"d", 5.0}};
  const std::string out = stdoutOf([&] { showSortedMap(values, "", 0, 1); });
  // The first 14 characters are the two seven-character lines of d and b; where the NaN entries
  // follow is left open.
  EXPECT_EQ(out.substr(0, 14), "d -> 5\nb -> 2\n") << out;
}

TEST(AffineMapTransform, MapsTheExtremesOntoTheRange) {
  // The factor is 10 / (6 - 2) = 2.5, so b becomes (3 - 2) * 2.5 = 2.5.
  Values values{{"a", 2.0}, {"b", 3.0}, {"c", 6.0}};
  affineMapTransform(values, {0.0, 10.0});
  EXPECT_EQ(values, (Values{{"a", 0.0}, {"b", 2.5}, {"c", 10.0}}));

  // A range given from high to low turns the order round: the factor is -2 / 4 = -0.5 and b
  // becomes 1 - 0.5.
  Values reversed{{"a", 2.0}, {"b", 3.0}, {"c", 6.0}};
  affineMapTransform(reversed, {1.0, -1.0});
  EXPECT_EQ(reversed, (Values{{"a", 1.0}, {"b", 0.5}, {"c", -1.0}}));
}

TEST(AffineMapTransform, InfiniteEndsKeepTheMatchingExtreme) {
  // The largest value, 3, takes the place of the infinite end, so b goes to (0 + 1) / 4 * 3 =
  // 0.75.
  Values upperOpen{{"a", -1.0}, {"b", 0.0}, {"c", 3.0}};
  affineMapTransform(upperOpen, {0.0, kInf});
  EXPECT_EQ(upperOpen, (Values{{"a", 0.0}, {"b", 0.75}, {"c", 3.0}}));

  Values lowerOpen{{"a", -1.0}, {"b", 0.0}, {"c", 3.0}};
  affineMapTransform(lowerOpen, {-kInf, 7.0});
  EXPECT_EQ(lowerOpen, (Values{{"a", -1.0}, {"b", 1.0}, {"c", 7.0}}));

  Values bothOpen{{"a", -1.0}, {"c", 3.0}};
  affineMapTransform(bothOpen, {-kInf, kInf});
  EXPECT_EQ(bothOpen, (Values{{"a", -1.0}, {"c", 3.0}}));
}

// Neither the width of the range nor that of the values may overflow.
TEST(AffineMapTransform, BoundsAndValuesNearTheLargestDoubles) {
  // The width 2e308 exceeds the largest double, about 1.8e308; b lies a quarter of the way up, at
  // -5e307.
  Values wideRange{{"a", -1.0}, {"b", 0.0}, {"c", 3.0}};
  affineMapTransform(wideRange, {-1e308, 1e308});
  EXPECT_EQ(wideRange, (Values{{"a", -1e308}, {"b", -5e307}, {"c", 1e308}}));

  Values wideValues{{"a", -1.5e308}, {"b", 0.0}, {"c", 1.5e308}};
  affineMapTransform(wideValues, {0.0, 10.0});
  EXPECT_EQ(wideValues, (Values{{"a", 0.0}, {"b", 5.0}, {"c", 10.0}}));

  Values both{{"a", -1.5e308}, {"b", 0.0}, {"c", 1.5e308}};
  affineMapTransform(both, {-1e308, 1e308});
  EXPECT_EQ(both, (Values{{"a", -1e308}, {"b", 0.0}, {"c", 1e308}}));
}

TEST(AffineMapTransform, EqualValuesAndEmptyMapsStayAsTheyAre) {
  Values equal{{"a", 0.25}, {"b", 0.25}};
  affineMapTransform(equal, {0.0, 10.0});
  EXPECT_EQ(equal, (Values{{"a", 0.25}, {"b", 0.25}}));

  // The value stays even though it lies outside the range.
  Values single{{"a", -3.0}};
  affineMapTransform(single, {0.0, 10.0});
  EXPECT_EQ(single.at("a"), -3.0);

  Values empty;
  affineMapTransform(empty, {0.0, 10.0});
  EXPECT_TRUE(empty.empty());
}

TEST(AffineMapTransform, NotANumberTakesNoPartInTheExtremes) {
  // NaN is unequal to itself, so the entries are checked one by one instead of comparing whole
  // maps.
  Values values{{"a", 1.0}, {"b", kNan}, {"c", 3.0}};
  affineMapTransform(values, {0.0, 1.0});
  EXPECT_EQ(values.at("a"), 0.0);
  EXPECT_EQ(values.at("c"), 1.0);
  EXPECT_TRUE(std::isnan(values.at("b")));
}

}  // namespace
}  // namespace quorin
