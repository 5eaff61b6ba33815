/*
 * Checks the text that flowText writes for an imported flow. One test sends a large flow through a
 * file and the program's own txtFlow reader and compares the lists, another looks at the length
 * and breaks of the lines, and the last compares a small flow with its complete expected text. The
 * arcs live in a Comparisons object that the content only points to, so it has to outlive the
 * content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow.h"
#include "import/flow_text.h"

namespace quorin::importer {
namespace {

namespace fs = std::filesystem;

// A flow whose lists span many lines: 60 vertices with long names and
// 500 arcs with values of every magnitude.
FlowContent bigFlow(Comparisons& arcs) {
  FlowContent content;
  content.name = "Big flow, wrapped";
  for (int v = 0; v < 60; ++v)
    content.vertices.push_back("Vertex_number_" + std::to_string(v) + "_\xC3\xA9");
  // The arguments are head, tail and value. Arc 1 has head 1, tail 8 and value -1/4 * 10^-5; the
  // powers of ten run from -6 to 6.
  for (int e = 0; e < 500; ++e)
    arcs.add(e % 60, (e * 7 + 1) % 60 == e % 60 ? (e + 1) % 60 : (e * 7 + 1) % 60,
             (e % 2 == 0 ? 1.0 : -1.0) * (1.0 / (e + 3)) * std::pow(10.0, e % 13 - 6));
  content.arcs = &arcs;
  content.aggregate = "sum";
  content.ratios = true;
  content.origin = "test";
  return content;
}

TEST(ImportFlowText, TheReaderReadsBackWhatIsWritten) {
  Comparisons arcs;
  const FlowContent content = bigFlow(arcs);
  const std::string text = flowText(content);

  const fs::path path = fs::path(testing::TempDir()) / "quorin_import_flow_text.flow";
  // The temporary stream is flushed and closed at the end of this statement, before the reader
  // opens the file.
  std::ofstream(path, std::ios::binary) << text;
  txtFlow reader(path.string());
  reader.loadText();
  fs::remove(path);

  EXPECT_EQ(reader.getFlowname(), content.name);
  EXPECT_EQ(reader.getVertices(), content.vertices);
  EXPECT_EQ(reader.getInIdx(), arcs.head);
  EXPECT_EQ(reader.getOutIdx(), arcs.tail);
  EXPECT_EQ(reader.getAggregation(), "sum");
  ASSERT_EQ(reader.getFlowvalues().size(), arcs.size());
  // The reader yields values of single precision, so each expected value is rounded to float
  // first; comparing with the original double would fail for values such as 1/3 * 10^-6.
  for (std::size_t e = 0; e < arcs.size(); ++e)
    EXPECT_EQ(reader.getFlowvalues()[e], static_cast<double>(static_cast<float>(arcs.value[e])));
}

TEST(ImportFlowText, LinesStayShortAndBreakAfterCommas) {
  Comparisons arcs;
  const std::string text = flowText(bigFlow(arcs));
  std::istringstream lines(text);
  std::string line;
  std::string previous;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(line.size(), 78u) << line;
    // Four leading blanks mark a continued line, and the line before it must end in a comma, so
    // that no name or number is split.
    if (line.rfind("    ", 0) == 0) {
      EXPECT_EQ(previous.back(), ',') << previous;
    }
    previous = line;
  }
  // Ensures that the lists really wrapped; a few long statements alone would not reach 40 lines.
  EXPECT_GT(count, 40);
}

// Heads are written as idxin and tails as idxout: the first arc, add(0, 1, 2.5), supplies the 0
// and the 1 at their fronts. With no aggregate set, no statement for it appears.
TEST(ImportFlowText, SmallFlowInFull) {
  Comparisons arcs;
  arcs.add(0, 1, 2.5);
  arcs.add(2, 0, 1.0 / 3.0);
  FlowContent content;
  content.name = "Small";
  content.vertices = {"A", "B", "C"};
  content.arcs = &arcs;
  content.origin = "Flow file written by a test.";
  EXPECT_EQ(flowText(content),
            "# Flow file written by a test.\n"
            "flowname: {Small};\n"
            "vertices: {A, B, C};\n"
            "idxin: {0, 2};\n"
            "idxout: {1, 0};\n"
            "flowvalues: {2.5, 0.3333333333333333};\n");
}

}  // namespace
}  // namespace quorin::importer
