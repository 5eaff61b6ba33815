/*
 * Checks the SVG text that plotSvg writes by searching it for exact fragments, without parsing it.
 * All tests but one build a small Results from the helpers below, pass it with a list of arcs that
 * may be empty, and look for names, hover texts, colours and path pieces. The size test fills a
 * PlotPicture by hand instead and calls the overload that takes one. Because the searches depend
 * on the markup and its line breaks, a change of layout alone can fail them.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <limits>

#include <gtest/gtest.h>

#include "report/plot_svg.h"

namespace quorin {
namespace {

// A component with the given vertices and potentials, ranked by potential.
ComponentResult component(int id, std::vector<int> vertices, std::vector<double> potentials) {
  // The parameters are moved from, so everything after that must read sizes and potentials from c.
  // Standard errors are not set here; the error bar test adds its own.
  ComponentResult c;
  c.id = id;
  c.vertices = std::move(vertices);
  c.potentials = std::move(potentials);
  c.ranks = rankDescending(c.potentials);
  c.weights.assign(c.vertices.size(), 0.0);
  c.inconsistencyDeg = 0.0;
  return c;
}

Results namedResults(std::size_t n) {
  Results results;
  results.flowName = "test";
  for (std::size_t v = 0; v < n; ++v) {
    std::string name = std::to_string(v);
    // Pads the number to three digits, so 7 gives n007. The min keeps the unsigned subtraction
    // from wrapping round for names of four or more digits, which then get no zeros.
    results.names.push_back("n" + std::string(3 - std::min<std::size_t>(3, name.size()), '0') + name);
  }
  return results;
}

// One arc, the largest of its component.
ResultArcs oneArc(int tail, int head, double value) {
  ResultArcs arcs;
  arcs.tail = {tail};
  arcs.head = {head};
  arcs.value = {value};
  arcs.total = 1;
  // The largest value is a magnitude, so a negative arc still gives a positive one.
  arcs.largestValue = std::fabs(value);
  return arcs;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The lines that draw arcs: paths with a tooltip.
std::vector<std::string> arcLines(const std::string& svg) {
  // Relies on each arc being written on one line that starts with its path and also holds its
  // tooltip. The lines keep the order of the text, which in SVG is the painting order: later ones
  // lie on top.
  std::vector<std::string> lines;
  std::istringstream in(svg);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("<path", 0) == 0 && line.find("<title>") != std::string::npos)
      lines.push_back(line);
  return lines;
}

TEST(PlotSvg, NamesAreEscapedAndCharactersXmlForbidsReplaced) {
  Results results;
  results.flowName = "Cup <2026> & \"more\"";
  // The byte 01 is a control character XML 1.0 does not allow, and FF can never occur in UTF-8;
  // each is expected as U+FFFD (EF BF BD). The last name is valid UTF-8 and must come through
  // unchanged.
  results.names = {"<A&B>", "it's \"q\"", "ctl\x01x", "bad\xFFx", "caf\xC3\xA9"};
  results.components.push_back(component(1, {0, 1, 2, 3, 4}, {2, 1, 0, -1, -2}));
  const std::string svg = plotSvg(results, {});
  EXPECT_NE(svg.find("Potentials of Cup &lt;2026&gt; &amp; &quot;more&quot;</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">&lt;A&amp;B&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">it&apos;s &quot;q&quot;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">ctl\xEF\xBF\xBDx</text>"), std::string::npos);
  EXPECT_NE(svg.find(">bad\xEF\xBF\xBDx</text>"), std::string::npos);
  EXPECT_NE(svg.find(">caf\xC3\xA9</text>"), std::string::npos);
  EXPECT_EQ(svg.find('\x01'), std::string::npos);
  EXPECT_EQ(svg.find('\xFF'), std::string::npos);
  // The closing tag and its newline are seven characters, so finding them at size - 7 means that
  // the text ends there and was not cut short.
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// Names are cut at 40 characters in the list and an arc's hover text, and
// at 100 in a dot's hover text and the title, by characters (here of two
// bytes each), the last an ellipsis.
TEST(PlotSvg, LongNamesAreCutWhereverThePictureShowsThem) {
  Results results;
  const std::string e = "\xC3\xA9";  // é
  const auto repeated = [](const std::string& part, std::size_t n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += part;
    return text;
  };
  // Three bytes but one character, so a name cut at 40 keeps 39 characters of its own.
  const std::string ellipsis = "\xE2\x80\xA6";
  results.flowName = repeated(e, 150);
  const std::string longName(60, 'x');
  const std::string longerName = repeated(e, 20000);
  results.names = {longName, "B", longerName};
  results.components.push_back(component(1, {0, 1, 2}, {0.5, -0.5, 0.0}));
  const ResultArcs arcs = oneArc(1, 2, 0.5);
  const std::string svg = plotSvg(results, {arcs});
  EXPECT_NE(svg.find(">" + std::string(39, 'x') + ellipsis + "</text>"), std::string::npos);
  // With 60 characters this name is cut in the list but fits the limit of 100 in the dot's hover
  // text.
  EXPECT_NE(svg.find("<title>" + longName + ": potential 0.5, rank 1</title>"), std::string::npos);
  EXPECT_NE(svg.find(">" + repeated(e, 39) + ellipsis + "</text>"), std::string::npos);
  const std::string cut = repeated(e, 99) + ellipsis;
  EXPECT_NE(svg.find("<title>" + cut + ": potential 0, rank 2</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>B \xE2\x86\x92 " + repeated(e, 39) + ellipsis + ": value 0.5,"), std::string::npos);
  EXPECT_NE(svg.find("<title>Potentials of " + cut + "</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Potentials of " + cut + "</text>"), std::string::npos);
  // The longest run a cut name may leave is 99, so a hundred in a row would mean that some place
  // shows the name uncut.
  EXPECT_EQ(svg.find(repeated(e, 100)), std::string::npos);
}

// The largest picture: 12 graphs of 60 rows and 2,000 arcs, names whose
// every character takes the longest escape (6 bytes), numbers of the most
// digits.  Its size is the bound quorin(1) and docs/report.md state.
TEST(PlotSvg, TheLargestPictureStaysWithinItsBoundWhateverTheNames) {
  const PlotLimits limits;
  PlotPicture picture;
  const std::string name(5000, '"');
  picture.flowName = name;
  picture.componentCount = 100000;
  for (int id = 1; id < 200; id += 2) picture.leftOut.emplace_back(id, id);
  // One run more than are named tells the writer that others follow, so the list ends in an
  // ellipsis, its longest form.
  picture.leftOut.resize(limits.leftOutRuns + 1);
  picture.isolatedCount = 100000;
  picture.isolatedNames.assign(limits.isolatedNames, name);
  for (std::size_t c = 0; c < limits.components; ++c) {
    PlotPanel panel;
    panel.id = 1000000 + static_cast<int>(c);
    panel.vertices = limits.graphVertices;
    panel.arcs = 1000000000;
    panel.inconsistencyDeg = 12.3457;
    panel.withSe = true;
    panel.axisLo = -1.23457e-300;
    // The axis must enclose the potentials below: with 60 rows the last is -1.23457e-301 * 8.284,
    // about -1.02e-300, still inside.
    panel.axisHi = 1.23457e-300;
    // Potentials falling down the rows; they, their differences and the
    // residuals take 13 characters each.
    for (std::size_t k = 0; k < limits.graphVertices; ++k)
      panel.top.push_back({name, -1.23457e-301 * (1.0 + 0.123457 * static_cast<double>(k)), 1.23457e-302,
                           static_cast<int>(k + 1)});
    panel.graph = true;
    // Every arc dashed: its value against its potential difference.
    for (std::size_t k = 0; k < limits.arcs; ++k) {
      // No arc is a loop: head equals tail only if 6k + 1 is a multiple of 60, which it never is.
      // For k = 1 the arc runs from 1 to 8.
      const std::size_t tail = k % limits.graphVertices;
      const std::size_t head = (k * 7 + 1) % limits.graphVertices;
      // Potentials fall with the row number, so an arc to a higher row has a negative difference
      // and gets a positive value, and the other way round. That disagreement in sign is what
      // makes it dashed.
      panel.graphArcs.push_back({tail, head, head > tail ? 1.23457e-301 : -1.23457e-301});
    }
    panel.graphTotal = 1000000000;
    panel.largestValue = 1.23457e-301;
    picture.panels.push_back(std::move(panel));
  }
  const std::string svg = plotSvg(picture, limits);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
  // The bound is 18 million bytes. If a larger limit or longer markup breaks it, the stated
  // documentation has to change with it.
  EXPECT_LE(svg.size(), 18000000U) << svg.size();
  RecordProperty("bytes", std::to_string(svg.size()));
}

TEST(PlotSvg, TheTwelveLargestComponentsAndWhichWereLeftOut) {
  // Components 1..15 of 3 vertices, except 3, 5 and 14..15 of 2: those four
  // are the smallest; of them 14 and 15 form a run.
  Results results = namedResults(100);
  // Runs on across the components, so that no vertex belongs to two of them; 11 * 3 + 4 * 2 = 41
  // of the 100 names are used.
  int next = 0;
  for (int id = 1; id <= 15; ++id) {
    const int size = id == 3 || id == 5 || id >= 14 ? 2 : 3;
    std::vector<int> vertices;
    std::vector<double> potentials;
    for (int k = 0; k < size; ++k) {
      vertices.push_back(next++);
      potentials.push_back(k);
    }
    results.components.push_back(component(id, vertices, potentials));
  }
  // Of the 2-vertex ones, the lowest id (3) is kept as the twelfth.
  const std::string svg = plotSvg(results, {});
  // The run of 14 and 15 is written as two numbers, not as a range.
  EXPECT_NE(svg.find("The 12 largest of 15 components are shown; left out: 5, 14, 15."),
            std::string::npos);
  // The closing bracket in the search keeps "Component 1" from matching "Component 13".
  for (const int id : {1, 2, 3, 4, 6, 13}) EXPECT_NE(svg.find(">Component " + std::to_string(id) + "<"), std::string::npos) << id;
  for (const int id : {5, 14, 15}) EXPECT_EQ(svg.find(">Component " + std::to_string(id) + "<"), std::string::npos) << id;
  EXPECT_EQ(occurrences(svg, ">Component "), 12U);
}

TEST(PlotSvg, ALargeComponentListsItsEndsAndAHistogramWithoutItsGraph) {
  Results results = namedResults(100);
  std::vector<int> vertices;
  std::vector<double> potentials;
  for (int v = 0; v < 100; ++v) {
    vertices.push_back(v);
    potentials.push_back(-v);  // n000 first, n099 last
  }
  results.components.push_back(component(1, vertices, potentials));
  // An arc is supplied on purpose: its absence from the picture then follows from the component's
  // size and not from a lack of arcs.
  const ResultArcs arcs = oneArc(1, 0, 1.0);
  const std::string svg = plotSvg(results, {arcs});
  // At 100 vertices only the 25 highest and 25 lowest are listed, n000 to n024 and n075 to n099,
  // which leaves the 50 counted below.
  for (const char* shown : {">n000<", ">n024<", ">n075<", ">n099<"})
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  for (const char* hidden : {">n025<", ">n050<", ">n074<"})
    EXPECT_EQ(svg.find(hidden), std::string::npos) << hidden;
  EXPECT_NE(svg.find("50 more"), std::string::npos);
  EXPECT_NE(svg.find("all 100 potentials (tallest bar: 3)"), std::string::npos);
  EXPECT_TRUE(arcLines(svg).empty());
  EXPECT_EQ(svg.find("class=\"graph\""), std::string::npos);
}

TEST(PlotSvg, ArcColoursFollowTheResidualAndReversedArcsAreDashed) {
  Results results;
  results.flowName = "arcs";
  results.names = {"A", "B", "C"};
  results.components.push_back(component(1, {0, 1, 2}, {1.0, 0.0, -1.0}));
  // Largest value 2.5; |residual| shares 0, 0.6, 0.2 and 1.
  ResultArcs arcs;
  // The residual is the value minus the head's potential less the tail's. B to A: 1 - 1 = 0. C to
  // B: 2.5 - 1 = 1.5, share 0.6. C to A: 1.5 - 2 = -0.5, share 0.2. A to C: 0.5 - (-2) = 2.5,
  // share 1.
  arcs.tail = {1, 2, 2, 0};
  arcs.head = {0, 1, 0, 2};
  arcs.value = {1.0, 2.5, 1.5, 0.5};
  arcs.total = 4;
  arcs.largestValue = 2.5;
  const std::vector<std::string> lines = arcLines(plotSvg(results, {arcs}));
  ASSERT_EQ(lines.size(), 4U);
  const auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  EXPECT_EQ(count("stroke=\"#2c7bb6\""), 1);
  EXPECT_EQ(count("stroke=\"#74add1\""), 1);
  // The shares 0.6 and 1 both fall in the last colour; only the arc from A to C runs against its
  // potential difference and is dashed.
  EXPECT_EQ(count("stroke=\"#d7191c\""), 2);
  EXPECT_EQ(count("stroke-dasharray"), 1);
  // Drawn from well explained to badly explained, so the worst lie on top.
  EXPECT_NE(lines[0].find("#2c7bb6"), std::string::npos);
  EXPECT_NE(lines[3].find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(lines[3].find("<title>A \xE2\x86\x92 C: value 0.5, potential difference -2, residual 2.5</title>"),
            std::string::npos);
}

TEST(PlotSvg, ErrorBarsOnlyWhereStandardErrorsAreKnown) {
  Results results;
  results.flowName = "se";
  results.names = {"A", "B", "C"};
  results.components.push_back(component(1, {0, 1, 2}, {1.0, 0.0, -1.0}));
  const std::string without = plotSvg(results, {});
  // The fragment is part of the path that draws an error bar, so it must be missing entirely when
  // no standard errors are given.
  EXPECT_EQ(without.find("v8"), std::string::npos);
  EXPECT_EQ(without.find("standard error"), std::string::npos);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Entries stand in the order of the component's vertices. NaN marks B's error as undefined: B
  // gets neither a bar nor the words in its hover text, while A and C keep theirs.
  results.components[0].se = {0.5, nan, 0.25};
  const std::string with = plotSvg(results, {});
  EXPECT_EQ(occurrences(with, "v8M"), 2U);  // the two defined ones
  EXPECT_NE(with.find("<title>A: potential 1, rank 1, standard error 0.5</title>"), std::string::npos);
  EXPECT_NE(with.find("<title>B: potential 0, rank 2</title>"), std::string::npos);
  // The literal is split because a hexadecimal escape takes every hex digit that follows, and
  // would otherwise swallow the 1 of 1.96.
  EXPECT_NE(with.find("bars: \xC2\xB1" "1.96 standard errors"), std::string::npos);
}

TEST(PlotSvg, ExtremeRangesGiveAFiniteAxis) {
  // A width tiny beside the values, a very large width, and no width at all. The half unit at 1e15
  // survives, since doubles there are 0.125 apart.
  for (const std::vector<double>& potentials :
       {std::vector<double>{1e15, 1e15 + 0.5}, std::vector<double>{1e300, -1e300},
        std::vector<double>{0.0, 0.0}}) {
    Results results;
    results.flowName = "extreme";
    results.names = {"A", "B"};
    results.components.push_back(component(1, {0, 1}, potentials));
    const std::string svg = plotSvg(results, {});
    // The search covers the whole text, so the flow and vertex names here must not contain these
    // letters themselves.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << potentials[0];
    EXPECT_EQ(svg.find("inf"), std::string::npos) << potentials[0];
    // Caps the number of ticks, which a step too small for the range could otherwise multiply.
    EXPECT_LE(occurrences(svg, "text-anchor=\"middle\">"), 13U) << potentials[0];  // ticks and title
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
  }
}

// Potentials whose difference lies beyond the doubles: the hover text of
// the arc says it in six digits all the same, and the curve's width stays
// finite for a value near the largest double.
TEST(PlotSvg, ArcsBetweenTheEndsOfTheDoublesAreDescribedFinitely) {
  Results results;
  results.flowName = "ends";
  results.names = {"A", "B"};
  // The difference 1e308 - (-1e308) = 2e308 would be infinite as a double, yet the residual
  // 1.7e308 - 2e308 = -3e307 is representable, so neither may be computed by plain subtraction.
  results.components.push_back(component(1, {0, 1}, {1e308, -1e308}));
  const ResultArcs arcs = oneArc(1, 0, 1.7e308);
  const std::vector<std::string> lines = arcLines(plotSvg(results, {arcs}));
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("stroke-width=\"5.0\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("<title>B \xE2\x86\x92 A: value 1.7e+308, potential difference 2e+308, "
                          "residual -3e+307</title>"),
            std::string::npos)
      << lines[0];
}

TEST(PlotSvg, NothingToDrawIsStillAPicture) {
  Results results;
  results.flowName = "empty";
  results.names = {"A", "B"};
  // Both vertices are isolated and there is no component, so the note on uncompared alternatives
  // must appear without any panel.
  results.isolated = {0, 1};
  const std::string svg = plotSvg(results, {});
  EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
  EXPECT_NE(svg.find("No component has potentials."), std::string::npos);
  EXPECT_NE(svg.find("Not compared with any other: 2 alternatives (A, B)"), std::string::npos);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

}  // namespace
}  // namespace quorin
