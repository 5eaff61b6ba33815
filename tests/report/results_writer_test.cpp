/*
 * Compares the text made from hand-filled Results values with complete expected CSV, TSV and JSON
 * strings, so a changed separator, field order, digit or space fails a test. No flow is solved:
 * handBuilt() supplies one component and one isolated vertex, and tests that need other values
 * alter their own copy before it reaches resultsText. Later tests look at single names in the JSON
 * isolated list, the refusal of malformed UTF-8, the choice of a format by word or path, and the
 * stream variant.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/results_writer.h"

namespace quorin {
namespace {

// Stands for an undefined value, which the tables must show as an empty field and JSON as null.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Vertices 0 "b,1" and 2 "q\"x" form component 1; vertex 1 is isolated.
// Values chosen to need all 17 digits, to tie, and to be undefined.
Results handBuilt() {
  Results r;
  r.flowName = "Hand built";
  r.names = {"b,1", "lonely", "q\"x"};
  r.settings.aggregation = "sum";
  r.settings.base = 2.0;
  ComponentResult c;
  c.id = 1;
  // The per-vertex lists run parallel to this one: position 1 in each belongs to vertex 2, not
  // vertex 1. No scaled list is filled, so that column stays empty.
  c.vertices = {0, 2};
  // In doubles 0.1 + 0.2 is not 0.3, so a writer that rounds to fewer than 17 digits prints 0.3
  // and fails.
  c.potentials = {0.1 + 0.2, -(0.1 + 0.2)};
  c.weights = {0.75, 0.25};
  c.ranks = {1, 2};
  c.se = {0.5, kNan};
  c.sigma = 1.25;
  c.inconsistencyDeg = kNan;
  c.arcs = 3;
  c.solver = {"conjugate-gradient", 1e-13, 7};
  r.components.push_back(c);
  r.isolated = {1};
  return r;
}

// Vertex 1 belongs to no component, yet its row stands between those of 0 and 2, with seven empty
// fields to keep nine columns.
TEST(ResultsCsv, HeaderRowsInIndexOrderQuotingAndEmptyUndefinedFields) {
  EXPECT_EQ(resultsText(handBuilt(), ResultsFormat::csv),
            "index,name,component,potential,scaled,weight,rank,se,inconsistency_deg\n"
            "0,\"b,1\",1,0.30000000000000004,,0.75,1,0.5,\n"
            "1,lonely,,,,,,,\n"
            "2,\"q\"\"x\",1,-0.30000000000000004,,0.25,2,,\n");
}

TEST(ResultsTsv, TabsSeparateAndOnlyTabsQuotesAndLineEndsAreQuoted) {
  Results r = handBuilt();
  r.names = {"b,1", "tab\there", "line\nend"};
  // The 0 for vertex 2 must appear as 0; only a missing or undefined value leaves the field empty.
  r.components[0].scaled = {10.0, 0.0};
  EXPECT_EQ(resultsText(r, ResultsFormat::tsv),
            "index\tname\tcomponent\tpotential\tscaled\tweight\trank\tse\tinconsistency_deg\n"
            "0\tb,1\t1\t0.30000000000000004\t10\t0.75\t1\t0.5\t\n"
            "1\t\"tab\there\"\t\t\t\t\t\t\t\n"
            "2\t\"line\nend\"\t1\t-0.30000000000000004\t0\t0.25\t2\t\t\n");
}

TEST(ResultsJson, WholeObjectWithNullsForUndefinedValues) {
  Results r = handBuilt();
  r.settings.range = std::pair<double, double>{0.0, 1.0};
  r.settings.flownorm = 1.0;
  r.components[0].scaled = {1.0, 0.0};
  r.components[0].critical = CriticalValues{5.32, 7.65};
  EXPECT_EQ(resultsText(r, ResultsFormat::json),
            "{\n"
            "  \"flow\": \"Hand built\",\n"
            "  \"settings\": {\"aggregation\": \"sum\", \"base\": 2, \"flownorm\": 1, \"range\": [0, 1], "
            "\"logflow\": false},\n"
            "  \"components\": [\n"
            "    {\"id\": 1, \"size\": 2, \"arcs\": 3, \"solver\": \"conjugate-gradient\", \"residual\": 1e-13,\n"
            "     \"inconsistency_deg\": null, \"critical_5_deg\": 5.32, \"critical_10_deg\": 7.65, "
            "\"sigma\": 1.25,\n"
            "     \"vertices\": [\n"
            "        {\"index\": 0, \"name\": \"b,1\", \"potential\": 0.30000000000000004, \"scaled\": 1, "
            "\"weight\": 0.75, \"rank\": 1, \"se\": 0.5},\n"
            "        {\"index\": 2, \"name\": \"q\\\"x\", \"potential\": -0.30000000000000004, \"scaled\": 0, "
            "\"weight\": 0.25, \"rank\": 2, \"se\": null}\n"
            "     ]}\n"
            "  ],\n"
            "  \"isolated\": [\"lonely\"]\n"
            "}\n");
}

TEST(ResultsJson, NoComponentsAndNoSettingsGiveNullsAndEmptyLists) {
  Results r;
  r.flowName = "none";
  r.settings.aggregation = "undef";
  // The base was not set here, so the 2 in the expected text is the default of Results.
  EXPECT_EQ(resultsText(r, ResultsFormat::json),
            "{\n  \"flow\": \"none\",\n"
            "  \"settings\": {\"aggregation\": \"undef\", \"base\": 2, \"flownorm\": null, \"range\": null, "
            "\"logflow\": false},\n"
            "  \"components\": [],\n  \"isolated\": []\n}\n");
}

// Names as JSON strings: the isolated list shows each one alone.
std::string isolatedJson(const std::string& name) {
  Results r;
  r.names = {name};
  r.isolated = {0};
  const std::string text = resultsText(r, ResultsFormat::json);
  const std::string key = "\"isolated\": [";
  const std::size_t begin = text.find(key) + key.size();
  // Searching from the end finds the bracket that closes the list, so a name containing ] is not
  // cut short. The quotes around the name are kept.
  return text.substr(begin, text.rfind(']') - begin);
}

TEST(ResultsJson, NamesAreEscaped) {
  struct Case {
    std::string name;
    std::string json;
  };
  // Two names carry explicit lengths; without one, the string with the embedded NUL would end
  // after "nul". Valid multi-byte characters must come out unescaped.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r", "\"\\n\\t\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(isolatedJson(c.name), c.json);
}

TEST(ResultsJson, TextThatIsNotUtf8IsRefusedWithItsPlace) {
  const std::string bad[] = {
      "caf\xE9",            // Latin-1
      "\xC0\xAF",           // overlong
      "\xED\xA0\x80",       // surrogate
      "\xF4\x90\x80\x80",   // above U+10FFFF
      "\xE2\x82",           // cut short
      "\x80",               // lone continuation
  };
  for (const std::string& name : bad) {
    Results r;
    // A good name comes first, so the message must give index 1, the place of the bad one.
    r.names = {"ok", name};
    r.isolated = {0, 1};
    try {
      resultsText(r, ResultsFormat::json);
      ADD_FAILURE() << "accepted " << name;
    } catch (const ResultsTextError& e) {
      EXPECT_NE(std::string(e.what()).find("the name of vertex 1 is not valid UTF-8"), std::string::npos)
          << e.what();
    }
    // The tables pass the bytes through unchanged.
    EXPECT_NE(resultsText(r, ResultsFormat::csv).find(name), std::string::npos);
  }
}

// Words must match in lower case, while extensions match in either case and count only in the last
// path part: dir.json/out.TSV is tsv.
TEST(ResultsFormats, ByWordAndByExtension) {
  EXPECT_EQ(formatNamed("csv"), ResultsFormat::csv);
  EXPECT_EQ(formatNamed("tsv"), ResultsFormat::tsv);
  EXPECT_EQ(formatNamed("json"), ResultsFormat::json);
  EXPECT_FALSE(formatNamed("CSV"));
  EXPECT_FALSE(formatNamed(""));
  EXPECT_EQ(formatOfPath("out.csv"), ResultsFormat::csv);
  EXPECT_EQ(formatOfPath("dir.json/out.TSV"), ResultsFormat::tsv);
  EXPECT_EQ(formatOfPath("a.b.Json"), ResultsFormat::json);
  EXPECT_FALSE(formatOfPath("csv"));
  EXPECT_FALSE(formatOfPath("out.csv/"));
  EXPECT_FALSE(formatOfPath("dir.csv/out"));
  EXPECT_FALSE(formatOfPath("out.xlsx"));
  EXPECT_FALSE(formatOfPath("-"));
}

TEST(ResultsStream, WritesTheSameText) {
  std::ostringstream out;
  writeResults(out, handBuilt(), ResultsFormat::csv);
  EXPECT_EQ(out.str(), resultsText(handBuilt(), ResultsFormat::csv));
}

}  // namespace
}  // namespace quorin
