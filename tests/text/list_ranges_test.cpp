/*
 * Tests list parsing and statement scanning with hand-worked tables, with input cut at many
 * places, and against a slow reference scan. For the parsers, bodyOf turns a literal into a
 * one-statement file, scans it, and hands over the body, its file offset and the comment spans,
 * which belong together because the spans are counted in file bytes. A result must not depend on
 * the chunk size, so expected values are checked in loops over chunk sizes. For the scanner, same
 * compares two whole layouts, while referenceScan joins the text first and then finds statements
 * by plain searching.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/list_ranges.h"

namespace quorin {
namespace {

// The body of a list statement "key: <body>;" as the reader hands it over.
struct Body {
  std::string file;
  FlowLayout layout;
  // Views bytes held by file and owns none itself, so file has to outlive it.
  std::string_view body;
  // Position of body[0] in file. The parsers need it to match the comment spans, which count from
  // the start of the file, with bytes of the body.
  std::uint64_t offset = 0;
};

// Wraps the text as "idxin:<text>;" and lets the real scanner find the body, so that comments and
// their spans come out as they would for a file. The body starts right after the colon: for
// "{1,2}" the offset is 6 and the length 5. A ";" inside a comment of the text does not end the
// statement.
Body bodyOf(std::string text) {
  Body b;
  b.file = "idxin:" + std::move(text) + ";";
  b.layout = scanStatements(b.file);
  const ByteSpan span = b.layout.statements.at(0).body();
  b.offset = span.begin;
  b.body = std::string_view(b.file).substr(span.begin, span.end - span.begin);
  return b;
}

// ------------------------------------------------------------------ numbers

struct IndexCase {
  const char* body;
  std::vector<int> values;   // the elements before the fault, or all
  const char* faultText;     // null: no fault
  // Counted from 0, so it equals the number of values before the fault: "{1,2,x3,4}" fails at
  // element 2. Compared only when faultText is set.
  std::size_t faultElement;
};

// Hand-worked: the joined text drops line ends, tabs and comments; an
// element then loses blanks and braces.
const IndexCase kIndexCases[] = {
    {"{1,2,3}", {1, 2, 3}, nullptr, 0},
    {" { 10 , -2 ,+7 } ", {10, -2, 7}, nullptr, 0},
    {"{1,2,}", {1, 2}, nullptr, 0},
    {"{}", {}, nullptr, 0},
    {"", {}, nullptr, 0},
    {"{1,\n2,\r\n3\t}", {1, 2, 3}, nullptr, 0},
    {"{12\n34,5}", {1234, 5}, nullptr, 0},
    {"{1 2,3}", {12, 3}, nullptr, 0},
    {"{1, # 7, 8;\n 2}", {1, 2}, nullptr, 0},
    {"{1#c,\n2,3}", {12, 3}, nullptr, 0},
    {"{1,2, # trailing comment\n}", {1, 2}, nullptr, 0},
    {"{3.0, 3e0, 40e-1}", {3, 3, 4}, nullptr, 0},
    {"{1,,2}", {1}, "", 1},
    {"{ , 1}", {}, "", 0},
    {"{1,2,x3,4}", {1, 2}, "x3", 2},
    {"{1,2.5}", {1}, "2.5", 1},
    {"{1, 2 a #c\n b,3}", {1}, "2ab", 1},
    {"{1,0x10}", {1}, "0x10", 1},
    {"{1,2,3,4,5,6,7,8,9,bad}", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "bad", 9},
    {"{1,2,3,4,5,6,7,8,9,10,}", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, nullptr, 0},
};

// Every chunk size cuts the list somewhere else, and a fault lands near or
// on a cut for some of them: results and fault must not change.
TEST(ListRanges, IndicesAtEveryChunkSizeMatchHandWorkedValues) {
  for (const IndexCase& c : kIndexCases) {
    const Body b = bodyOf(c.body);
    // From one-byte chunks up to a chunk longer than the body. The + 1 also gives the empty body
    // one round, with chunk 1.
    for (std::size_t chunk = 1; chunk <= b.body.size() + 1; ++chunk) {
      SCOPED_TRACE(std::string(c.body) + " chunk " + std::to_string(chunk));
      std::vector<int> out{-9};  // a list appends to what came before
      ListFault fault;
      const bool parsed = parseIndexList(b.body, b.offset, b.layout.comments, out, fault, chunk);
      // On a fault the elements before it stay in the output, after the -9 that was there first.
      // For "{1,2,x3,4}" the vector must be -9, 1, 2, whichever chunk met the fault.
      std::vector<int> expected{-9};
      expected.insert(expected.end(), c.values.begin(), c.values.end());
      EXPECT_EQ(out, expected);
      EXPECT_EQ(parsed, c.faultText == nullptr);
      if (c.faultText != nullptr) {
        // The reported text is the element after joining and stripping, not the raw bytes: "2 a
        // #c\n b" is reported as "2ab".
        EXPECT_EQ(fault.text, c.faultText);
        EXPECT_EQ(fault.element, c.faultElement);
      }
    }
    // The range form takes no comment spans and no offset, so it has to recognise comments from
    // the text alone. It must give the same values and the same verdict as the chunked form.
    std::vector<int> whole;
    ListFault fault;
    EXPECT_EQ(parseIndexRange(b.body, whole, fault), c.faultText == nullptr) << c.body;
    EXPECT_EQ(whole, c.values) << c.body;
  }
}

// Same scheme as for the indices, with fractions and single-precision rounding added. 1e39 is a
// fault because it lies beyond the largest float, about 3.4e38, although a double could hold it.
TEST(ListRanges, FlowValuesAtEveryChunkSize) {
  struct Case {
    const char* body;
    std::vector<double> values;
    const char* faultText;
  };
  const Case cases[] = {
      {"{2, 1.5, 1/4, -3e2}", {2.0, 1.5, 0.25, -300.0}, nullptr},
      // Single precision: 0.1 is stored as the float nearest to it.
      {"{0.1,\n 1/3}", {static_cast<double>(0.1f), static_cast<double>(static_cast<float>(1.0 / 3.0))}, nullptr},
      {"{1,2,3/0,4}", {1.0, 2.0}, "3/0"},
      {"{1,nan}", {1.0}, "nan"},
      {"{1,1e39}", {1.0}, "1e39"},
      {"{5,#x\n 6 ,}", {5.0, 6.0}, nullptr},
  };
  for (const Case& c : cases) {
    const Body b = bodyOf(c.body);
    for (std::size_t chunk = 1; chunk <= b.body.size() + 1; ++chunk) {
      SCOPED_TRACE(std::string(c.body) + " chunk " + std::to_string(chunk));
      std::vector<double> out;
      ListFault fault;
      EXPECT_EQ(parseFlowValueList(b.body, b.offset, b.layout.comments, out, fault, chunk),
                c.faultText == nullptr);
      // Compared exactly, also after a fault: "{1,2,3/0,4}" leaves 1 and 2, and the valid 4 behind
      // the fault must not appear.
      EXPECT_EQ(out, c.values);
      if (c.faultText != nullptr) {
        EXPECT_EQ(fault.text, c.faultText);
      }
    }
  }
}

// The first fault in list order wins, however many ranges have one.
TEST(ListRanges, FirstOfSeveralFaultsWins) {
  // Builds 0 to 1999 with an "x" before 700, 701 and 1500. Two faults are neighbours and the third
  // is far behind, so the chunk sizes below spread them differently over the ranges.
  std::string text = "{";
  for (int i = 0; i < 2000; ++i) text += (i == 700 || i == 701 || i == 1500 ? "x" : "") +
                                         std::to_string(i) + ",";
  text += "}";
  const Body b = bodyOf(text);
  for (const std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
    std::vector<int> out;
    ListFault fault;
    EXPECT_FALSE(parseIndexList(b.body, b.offset, b.layout.comments, out, fault, chunk));
    EXPECT_EQ(fault.text, "x700");
    EXPECT_EQ(fault.element, 700u);
    // Asserted before back() is called, which needs a non-empty vector. Values parsed behind the
    // fault, such as 702, must not be left in the output.
    ASSERT_EQ(out.size(), 700u);
    EXPECT_EQ(out.back(), 699);
  }
}

// ------------------------------------------------------------------- names

TEST(ListRanges, NamesAtEveryChunkSize) {
  // Names have no invalid form, so there is no fault here. An empty element between commas is a
  // name, "{a,,b}" giving three, but nothing after the last comma is none, "{a,b,}" giving two.
  // Blanks inside a name vanish, and two-byte characters must survive a chunk that ends between
  // their bytes.
  struct Case {
    const char* body;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"{Apple, Pear, Plum}", {"Apple", "Pear", "Plum"}},
      {"{a,,b}", {"a", "", "b"}},
      {"{ , a}", {"", "a"}},
      {"{a,b,}", {"a", "b"}},
      {"{}", {}},
      {"{New York, Los\nAngeles}", {"NewYork", "LosAngeles"}},
      {"{a, # b, c\n d}", {"a", "d"}},
      {"{x#y\nz, {w}}", {"xz", "w"}},
      {"{\xC3\xA9t\xC3\xA9, caf\xC3\xA9}", {"\xC3\xA9t\xC3\xA9", "caf\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    const Body b = bodyOf(c.body);
    for (std::size_t chunk = 1; chunk <= b.body.size() + 1; ++chunk) {
      NameList names;
      parseNameList(b.body, b.offset, b.layout.comments, names, chunk);
      EXPECT_EQ(names.toStrings(), c.names) << c.body << " chunk " << chunk;
    }
  }
}

// ---------------------------------------------------------- cuts anywhere

// A reader of part of a file cuts a list at any byte and moves the cut to
// the next element start; the two ranges give the elements of the whole.
TEST(ListRanges, CutAtAnyByteAndAlignedGivesTheWholeList) {
  // The comment holds commas, a ";" and a 9, none of which may count. "55 5" joins to 555, and the
  // comma before the closing brace adds no element, which leaves six.
  const Body b = bodyOf("{ 1, 22 ,# a, comment; with 9,\n 333,\n4\r\n, #\n 55 5 ,6,}");
  const std::vector<int> whole{1, 22, 333, 4, 555, 6};
  EXPECT_EQ(countElements(b.body), whole.size());
  for (std::size_t x = 0; x <= b.body.size(); ++x) {
    // The suffix alone does not show whether it starts inside a comment: cut within "# a, comment;
    // with 9," its commas would look like element ends. The state is therefore looked up by file
    // position and passed in.
    const std::size_t step =
        alignToElement(b.body.substr(x), 0, insideComment(b.layout.comments, b.offset + x));
    // The step counts from x, not from the start of the body. When no further element starts, npos
    // is replaced by the body size, since adding it to x would wrap around; the second range is
    // then empty.
    const std::size_t cut = step == std::string_view::npos ? b.body.size() : x + step;
    std::vector<int> out;
    ListFault fault;
    ASSERT_TRUE(parseIndexRange(b.body.substr(0, cut), out, fault));
    // Elements in the first range. The second call appends to the same vector, so the counts of
    // the two ranges must add up to the whole, which lets a reader size its output from counts.
    const std::size_t first = out.size();
    EXPECT_EQ(countElements(b.body.substr(0, cut)), first);
    ASSERT_TRUE(parseIndexRange(b.body.substr(cut), out, fault));
    EXPECT_EQ(out, whole) << "cut at " << x << " -> " << cut;
    EXPECT_EQ(countElements(b.body.substr(cut)), whole.size() - first);
  }
}

// -------------------------------------------------------------- statements

TEST(ListRanges, StatementsWithTheirKeysBodiesAndCounts) {
  // Five statements: two ordinary ones with comments around them, an empty one between two ";",
  // one without a colon, and a last one without ";" that holds two keywords. The key "idx\nin "
  // must still read as idxin, and the idxout inside a comment must not count as a keyword.
  const std::string file =
      "\xEF\xBB\xBF# head; comment: {\n"
      "flowname: {A b};\n"
      "idx\nin : {1,2};# idxout;\n"
      ";"
      "vertices {a};"
      "base: {2} Xrange: {3}\n"
      "# tail\n";
  const FlowLayout layout = scanStatements(file);
  ASSERT_EQ(layout.statements.size(), 5u);
  struct Expected {
    const char* key;
    const char* joinedBody;
    // Counted over the whole statement, key part included: "vertices {a}" has no body but still
    // one brace of each kind.
    std::uint64_t open, close, keywords;
    bool colon;
  };
  const Expected expected[] = {
      {"flowname", " {A b}", 1, 1, 1, true},
      {"idxin", " {1,2}", 1, 1, 1, true},
      {"", "", 0, 0, 0, false},
      {"vertices{a}", "", 1, 1, 1, false},
      {"base", " {2} Xrange: {3}", 2, 2, 2, true},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    const StatementPosition& s = layout.statements[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.key, expected[i].key);
    const ByteSpan body = s.body();
    EXPECT_EQ(joinedText(std::string_view(file).substr(body.begin, body.end - body.begin), false),
              expected[i].joinedBody);
    EXPECT_EQ(s.openBraces, expected[i].open);
    EXPECT_EQ(s.closeBraces, expected[i].close);
    EXPECT_EQ(s.keywords, expected[i].keywords);
    // A statement without ":" has its colon position at or beyond its end, so this comparison is
    // the way to ask whether there is one.
    EXPECT_EQ(s.colon < s.end, expected[i].colon);
  }
  // The comment at the head belongs to the first statement, which therefore begins at byte 3 and
  // not at the word flowname.
  EXPECT_EQ(layout.statements[0].begin, 3u);  // after the byte-order mark
  EXPECT_EQ(file[layout.statements[1].end], ';');
  EXPECT_EQ(layout.statements[4].end, file.size());
  // The first "{" of "vertices {a}" comes before any ":".
  EXPECT_LT(layout.statements[3].firstBrace, layout.statements[3].colon);
  ASSERT_EQ(layout.comments.size(), 3u);
  // A comment span runs from "#" through its line feed. Its end is the first byte after it, so the
  // two insideComment checks below differ.
  EXPECT_EQ(file.substr(layout.comments[1].begin,
                        layout.comments[1].end - layout.comments[1].begin),
            "# idxout;\n");
  EXPECT_EQ(layout.comments[2].end, file.size());
  EXPECT_TRUE(insideComment(layout.comments, layout.comments[1].begin + 3));
  EXPECT_FALSE(insideComment(layout.comments, layout.comments[1].end));
}

// A piece closed by ";" counts even when empty, so ";" is one statement. The rest after the last
// ";" counts only if joining leaves something: line ends and comments leave nothing, but the blank
// in "a; " does and makes a second statement.
TEST(ListRanges, LastPieceIsAStatementOnlyWhenItJoinsToText) {
  struct Case {
    const char* file;
    std::size_t statements;
  };
  const Case cases[] = {
      {"", 0}, {"\xEF\xBB\xBF", 0}, {"\n# only a comment\n\t\r\n", 0}, {"a;", 1},
      {"a;\n\n# end", 1}, {"a; ", 2}, {";", 1}, {"a", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanStatements(c.file).statements.size(), c.statements) << c.file;
}

// Whether two layouts agree in every statement field and comment.
bool same(const FlowLayout& a, const FlowLayout& b) {
  // Sizes are compared first, so that the loops can use the indices of a on b as well.
  if (a.statements.size() != b.statements.size() || a.comments.size() != b.comments.size())
    return false;
  for (std::size_t i = 0; i < a.comments.size(); ++i)
    if (a.comments[i].begin != b.comments[i].begin || a.comments[i].end != b.comments[i].end)
      return false;
  for (std::size_t i = 0; i < a.statements.size(); ++i) {
    const StatementPosition& x = a.statements[i];
    const StatementPosition& y = b.statements[i];
    if (x.begin != y.begin || x.end != y.end || x.colon != y.colon || x.key != y.key ||
        x.firstBrace != y.firstBrace || x.openBraces != y.openBraces ||
        x.closeBraces != y.closeBraces || x.keywords != y.keywords)
      return false;
  }
  return true;
}

// Fed piece by piece, split anywhere, the scan finds what it finds at once.
TEST(ListRanges, ScanFedInPiecesMatchesOneScan) {
  // The literal is split after the mark because "f" is a hexadecimal digit and would otherwise be
  // read as part of the escape \xBF.
  const std::string file =
      "\xEF\xBB\xBF" "flowname: {x};# c;\nvertices: {a,b,\n#d\n c};idxin:{0,1};idx\nout:{1,2}\n";
  const FlowLayout whole = scanStatements(file);
  // Starts at 3 so that the byte-order mark lies whole in the first piece.
  for (std::size_t first = 3; first <= file.size(); ++first) {
    // Starting at first makes the middle piece empty once, so feeding nothing must not disturb the
    // state.
    for (std::size_t second = first; second <= file.size(); second += 5) {
      StatementScanner scanner;
      scanner.feed(std::string_view(file).substr(0, first));
      scanner.feed(std::string_view(file).substr(first, second - first));
      scanner.feed(std::string_view(file).substr(second));
      EXPECT_TRUE(same(scanner.finish(), whole)) << first << " " << second;
    }
  }
}

// A plain reference: join the whole file, split at ";", count by searching.
struct ReferenceStatement {
  std::string key;
  std::string joinedBody;
  std::size_t open = 0;
  std::size_t close = 0;
  std::size_t keywords = 0;
};

// Joining first removes comments, tabs and line ends, after which a find for ";" or a keyword is
// enough. It keeps no positions, so it can confirm keys, bodies and counts but not offsets.
std::vector<ReferenceStatement> referenceScan(const std::string& file) {
  const std::string joined = joinedText(file, false);
  std::vector<ReferenceStatement> statements;
  std::size_t begin = 0;
  while (begin < joined.size()) {
    std::size_t end = joined.find(';', begin);
    const bool last = end == std::string::npos;
    if (last) end = joined.size();
    const std::string text = joined.substr(begin, end - begin);
    ReferenceStatement s;
    const std::size_t colon = text.find(':');
    // Without a colon the position is npos and substr takes the whole text, so the key is the
    // complete statement and the body stays empty.
    for (const char c : text.substr(0, colon))
      if (c != ' ' && c != '\v' && c != '\f') s.key += c;
    s.joinedBody = colon == std::string::npos ? "" : text.substr(colon + 1);
    for (const char c : text) {
      s.open += c == '{';
      s.close += c == '}';
    }
    for (const std::string& word : flowKeywords())
      for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++s.keywords;
    statements.push_back(s);
    // After the last piece this is one past the size, which ends the loop. For "a:{1};b" begin
    // goes 0, 6, 8.
    begin = end + 1;
  }
  return statements;
}

// Long runs of digits and commas are skipped in blocks: special bytes put
// at every offset within a block must still be seen.
TEST(ListRanges, ScanOfLongListsAgreesWithAPlainReference) {
  const char* const inserts[] = {"#c;{,\n", ";", "}", "\n", "base", "idx\nout", "1e5", "\xC3\xA9"};
  for (const char* insert : inserts) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string list;
      for (int i = 0; i < 30; ++i) list += std::to_string(1000 + i) + ", ";
      // Elements take six bytes here, "1000, ", so at + 9 falls inside the list, from within the
      // second element onwards. The changed list is used twice in the file, which puts the insert
      // at two different positions.
      list.insert(at + 9, insert);
      const std::string file = "flowname: {x};\nidxin: {" + list + "};\nidxout: {" + list + "}\n";
      const FlowLayout layout = scanStatements(file);
      const std::vector<ReferenceStatement> expected = referenceScan(file);
      // Asserted, because the loop below indexes both vectors up to the expected size.
      ASSERT_EQ(layout.statements.size(), expected.size()) << insert << " at " << at;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const StatementPosition& s = layout.statements[i];
        const ByteSpan body = s.body();
        SCOPED_TRACE(std::string(insert) + " at " + std::to_string(at) + " statement " +
                     std::to_string(i));
        EXPECT_EQ(s.key, expected[i].key);
        EXPECT_EQ(joinedText(std::string_view(file).substr(body.begin, body.end - body.begin),
                             insideComment(layout.comments, body.begin)),
                  expected[i].joinedBody);
        EXPECT_EQ(s.openBraces, expected[i].open);
        EXPECT_EQ(s.closeBraces, expected[i].close);
        EXPECT_EQ(s.keywords, expected[i].keywords);
      }
    }
  }
}

// Cut after a line feed anywhere and scanned on the threads, a file whose
// keys, keywords, braces and comments run across lines gives the layout of
// one scan: at every chunk size, so that every line feed is a cut.
TEST(ListRanges, ScanOnThreadsMatchesOneScanAtEveryChunkSize) {
  // Words are broken by line feeds and by comments, as in "ver#x\ntices", so a keyword can start
  // in one piece and end in the next. The last file has neither ";" nor ":" and must come out as
  // one statement, however it is cut.
  const std::vector<std::string> files{
      "\xEF\xBB\xBF" "flow\nname: {x};# c;: {idxin\nver\ntices: {a,b,\n#d;\n c};idxin:{0,\n1};idx\nout:{1,2}\n",
      "base\n: 2;\nflow\nvalues\n:\n{1,\n2#;:{\n,3}\n;Xra\nnge: {1,\r\n2}\r\n;aggmethod\n# x\n: sum\n",
      "vertices: {a,b};\nno colon\nat all {\n}\n{;\n;\n;\nidxin: {1,2,\n3,4,\n5}\nflowname#",
      "\n\n\n;\n\n#\n#;\n ver#x\ntices:\n{\nflowvaluesflowvalues\nflowvalues\n}\nidx\ninidx\nin",
      "a\nb\nc",
  };
  for (const std::string& file : files) {
    // With the largest chunk size the file is not cut, which gives the layout to compare with.
    const FlowLayout whole = scanStatements(file, SIZE_MAX);
    for (std::size_t chunk = 1; chunk <= file.size(); ++chunk)
      EXPECT_TRUE(same(scanStatements(file, chunk), whole)) << chunk << " in\n" << file;
  }
}

// Long lists with special bytes put at every offset of a line, cut into
// small pieces: the layout of one scan, and the keys, bodies and counts of
// a plain reference.
TEST(ListRanges, ScanOnThreadsOfLongListsAgreesWithAPlainReference) {
  const char* const inserts[] = {"#c;{,\n", ";", "}", "\n:", "base", "idx\nout", "flow#;\nvalues", "{:"};
  for (const char* insert : inserts) {
    for (std::size_t at = 0; at < 24; ++at) {
      std::string list;
      // Every third element ends its line, because cuts are made after line feeds and a list on
      // one line would offer none.
      for (int i = 0; i < 40; ++i) list += std::to_string(1000 + i) + (i % 3 == 0 ? ",\n" : ", ");
      list.insert(at + 9, insert);
      const std::string file = "flowname: {x};\nidxin: {" + list + "};\nidxout: {" + list + "}\n";
      const FlowLayout whole = scanStatements(file, SIZE_MAX);
      const std::vector<ReferenceStatement> expected = referenceScan(file);
      ASSERT_EQ(whole.statements.size(), expected.size()) << insert << " at " << at;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(whole.statements[i].key, expected[i].key) << insert << " at " << at;
        EXPECT_EQ(whole.statements[i].keywords, expected[i].keywords) << insert << " at " << at;
      }
      // The uncut layout was held against the reference above; here it serves as the expected
      // value for cut scans, positions included.
      for (const std::size_t chunk : {1, 5, 16, 37, 100})
        EXPECT_TRUE(same(scanStatements(file, chunk), whole)) << insert << " at " << at << ", chunk " << chunk;
    }
  }
}

// The blank before "#" stays, hence "abc e". The second argument says that the text starts inside
// a comment, which then lasts to the first line feed.
TEST(ListRanges, JoinedTextDropsLineBytesAndComments) {
  EXPECT_EQ(joinedText("a\tb\r\nc # d;\ne#", false), "abc e");
  EXPECT_EQ(joinedText("rest of comment\nx", true), "x");
}

}  // namespace
}  // namespace quorin
