/*
 * Runs the text flow reader on small files and checks the values it gives, the exact messages it
 * prints and the status it ends with. A test writes its content into a directory of its own;
 * readPath then loads it with both output streams captured and turns a RunEnded exception into a
 * status. On top of that, load stands for readings that must complete and expectEnd for those that
 * must end with status 1. Messages are compared in full, blanks and line feeds included, so a
 * change of wording in the reader has to be repeated here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "flow.h"
#include "run_end.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Uses each of the nine keywords once, with a list over two lines and comments at the head and
// behind a statement. Its values are repeated in expectExampleValues, so the two have to change
// together.
const char* const kExample =
    "# Example flow file: four products compared in pairs\n"
    "flowname: {Four products};\n"
    "vertices: {Apple, Pear, Plum, Fig};\n"
    "idxin:    {0, 0, 1,\n"
    "           2, 0};\n"
    "idxout:   {1, 2, 2, 3, 1};\n"
    "flowvalues: {2, 1.5, 0.5, 3, 1};   # one value per arc\n"
    "aggmethod: {average};\n"
    "flownorm: {1};\n"
    "base: {2};\n"
    "Xrange: {0, 10};\n";

// What a reading printed and how it ended.
struct Outcome {
  std::string out;
  std::string err;
  int status = 0;  // 0: completed
  // Kept after the reading, also when it ended early, so that a test can still ask for the values.
  std::unique_ptr<txtFlow> reader;
};

// Gives each test a private directory and the helpers that write a file, read it and judge the
// outcome.
class TxtFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Suite name, test name and process id go into the directory name, so that tests running at
    // the same time in several processes do not write to or delete each other's files.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(testing::TempDir()) /
           (std::string("quorin_reader_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& content, const std::string& name = "flow.txt") const {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps "\r\n" and other bytes as given. The stream is a temporary and closes at
    // the end of this statement, so the content is in the file before the path is returned. A
    // second call with the same name replaces the earlier file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads `path` with loadText, or with makeFlow when `build` is set.
  static Outcome readPath(const std::string& path, bool build = false) {
    Outcome outcome;
    // Made before the capture starts, so the captured text is what loadText or makeFlow printed.
    outcome.reader = std::make_unique<txtFlow>(path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      if (build)
        outcome.reader->makeFlow();
      else
        outcome.reader->loadText();
    } catch (const RunEnded& end) {
      // The end of a run arrives as an exception, which lets the test carry on. An exception of
      // another type is not caught here and fails the test.
      outcome.status = end.status;
    }
    // Fetched after the try block, so that output written before an early end is kept and both
    // captures are closed on that path too.
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
  }

  Outcome read(const std::string& content) const { return readPath(write(content)); }

  // A reading that must end with status 1 after printing `out` and `err`.
  void expectEnd(const std::string& content, const std::string& out,
                 const std::string& err = "") const {
    const Outcome outcome = read(content);
    EXPECT_EQ(outcome.status, 1) << content;
    EXPECT_EQ(outcome.out, out) << content;
    EXPECT_EQ(outcome.err, err) << content;
  }

  // A reading that must complete without output.
  std::unique_ptr<txtFlow> load(const std::string& content) const {
    Outcome outcome = read(content);
    EXPECT_EQ(outcome.status, 0) << content << "\n" << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "") << content;
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so the move
    // has to be written out.
    return std::move(outcome.reader);
  }

  fs::path dir_;
};

// The two statements that index lists need before them, with three vertices. Tests put further
// statements behind it.
const std::string kHead = "flowname: {f};\nvertices: {a, b, c};\n";

// Shared by the plain, the "\r\n" and the byte-order-mark readings, which must all give the same
// values.
void expectExampleValues(const txtFlow& reader) {
  EXPECT_EQ(reader.getFlowname(), "Four products");
  EXPECT_EQ(reader.getVertices(), (std::vector<std::string>{"Apple", "Pear", "Plum", "Fig"}));
  EXPECT_EQ(reader.getInIdx(), (std::vector<int>{0, 0, 1, 2, 0}));
  EXPECT_EQ(reader.getOutIdx(), (std::vector<int>{1, 2, 2, 3, 1}));
  EXPECT_EQ(reader.getFlowvalues(), (std::vector<double>{2, 1.5, 0.5, 3, 1}));
  EXPECT_EQ(reader.getAggregation(), "average");
  EXPECT_EQ(reader.getFnorm(), 1.0);
  EXPECT_EQ(reader.getBase(), 2.0);
  EXPECT_EQ(reader.getXrange(), std::make_pair(0.0, 10.0));
}

TEST_F(TxtFlowTest, ExampleFileGivesItsValues) {
  const auto reader = load(kExample);
  expectExampleValues(*reader);
}

TEST_F(TxtFlowTest, WindowsLineEndingsReadTheSame) {
  std::string crlf;
  for (const char c : std::string(kExample)) {
    // Puts "\r" before each line feed, including those inside the idxin list and after the
    // comments.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto reader = load(crlf);
  expectExampleValues(*reader);
}

TEST_F(TxtFlowTest, MakeFlowHandsTheSettingsOn) {
  const std::string path = write(kExample);
  txtFlow reader(path);
  testing::internal::CaptureStdout();
  // Called without readPath, so an early end would leave the test as an uncaught exception and
  // fail it.
  const std::shared_ptr<Flow> flow = reader.makeFlow();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(flow->getName(), "Four products");
  EXPECT_EQ(flow->getVnames(), reader.getVertices());
  EXPECT_EQ(flow->getidxin(), reader.getInIdx());
  EXPECT_EQ(flow->getidxout(), reader.getOutIdx());
  // Five arcs are counted, although the first and the last join the same vertices, 0 and 1.
  EXPECT_EQ(flow->getEnum(), 5u);
  EXPECT_EQ(flow->getAggmethod(), "average");
  EXPECT_EQ(flow->getXrange(), std::make_pair(0.0, 10.0));
  EXPECT_EQ(flow->getBase(), 2.0);
  EXPECT_EQ(flow->getFlownorm(), 1.0);
  EXPECT_EQ(flow->getFilename(), path);
}

TEST_F(TxtFlowTest, LayoutOfStatements) {
  // No final ";", a statement over several lines, comments and a tab.
  const auto reader = load(
      "#only a comment\n\n"
      "flow name : {My\tfirst   fl\n"
      "ow# not part of the name\n"
      "};vertices: {New York, Old\n"
      "Town, c};\n"
      "idxin: {1, 2 0, -3};idxin: {3, +4}\n");
  // Blanks are treated differently by statement. In the flow name the tab and the line end vanish
  // and a run of blanks shrinks to one; in vertex names and numbers blanks vanish altogether, so
  // "New York" becomes "NewYork" and "2 0" becomes 20. The key "flow name " still counts as
  // flowname.
  EXPECT_EQ(reader->getFlowname(), "Myfirst flow");
  EXPECT_EQ(reader->getVertices(), (std::vector<std::string>{"NewYork", "OldTown", "c"}));
  EXPECT_EQ(reader->getInIdx(), (std::vector<int>{1, 20, -3, 3, 4}));
}

// Three rules for a repeated key: vertices and flowname replace what was there, the index and
// value lists append, and aggmethod, flownorm and base keep the earlier value when the later
// statement is empty.
TEST_F(TxtFlowTest, RepeatedStatements) {
  const auto reader = load(kHead +
                           "vertices: {x, y};\n"
                           "idxin: {0}; idxin: {1, 0};\n"
                           "idxout: {1}; idxout: {0, 1};\n"
                           "flowvalues: {1}; flowvalues: {2, 3};\n"
                           "aggmethod: {sum}; aggmethod: {};\n"
                           "flownorm: {-5}; flownorm: {};\n"
                           "base: {3}; base: {};\n"
                           "flowname: { A  B };\n");
  EXPECT_EQ(reader->getVertices(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(reader->getInIdx(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(reader->getOutIdx(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(reader->getFlowvalues(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(reader->getAggregation(), "sum");
  EXPECT_EQ(reader->getFnorm(), -5.0);
  EXPECT_EQ(reader->getBase(), 3.0);
  EXPECT_EQ(reader->getFlowname(), " A B ");
}

// An empty aggmethod leaves "undef", just as if the statement were missing. The default range
// (0,0) could not be written in a file, where the lower end must be below the upper one.
TEST_F(TxtFlowTest, DefaultsWithoutOptionalStatements) {
  const auto reader = load(kHead + "aggmethod: {};");
  EXPECT_EQ(reader->getAggregation(), "undef");
  EXPECT_EQ(reader->getFnorm(), -1.0);
  EXPECT_EQ(reader->getBase(), 2.0);
  EXPECT_EQ(reader->getXrange(), std::make_pair(0.0, 0.0));
  EXPECT_TRUE(reader->getInIdx().empty());
}

TEST_F(TxtFlowTest, FlowValuesInSinglePrecision) {
  // Five values for one arc load without complaint: loadText does not hold the two counts against
  // each other.
  const auto reader = load(kHead + "idxin: {0}; idxout: {1};\n"
                                   "flowvalues: {0.1, -2.5e-1, 1e-50, 1/3, 2/1e40};\n");
  const std::vector<double>& values = reader->getFlowvalues();
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], static_cast<double>(0.1f));
  EXPECT_NE(values[0], 0.1);
  EXPECT_NEAR(values[0] - 0.1, 1.49e-9, 1e-11);
  EXPECT_EQ(values[1], -0.25);
  EXPECT_EQ(values[2], 0.0);  // underflow is accepted
  // A fraction is divided in double precision, then rounded once to single.
  EXPECT_EQ(values[3], static_cast<double>(static_cast<float>(1.0 / 3.0)));
  EXPECT_NE(values[3], 1.0 / 3.0);
  // 1e40 is beyond single precision, but the quotient 2e-40 is not, so the parts of a fraction
  // must be read in double precision.
  EXPECT_EQ(values[4], static_cast<double>(static_cast<float>(2.0 / 1e40)));
}

TEST_F(TxtFlowTest, CannotOpenFile) {
  // A directory is no file to read, not an empty one.
  for (const std::string& path : {(dir_ / "missing.flow").string(), dir_.string()}) {
    // Both messages go to standard output, and standard error stays empty.
    const Outcome outcome = readPath(path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Problem opening file: " + path + "\n\n");
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(TxtFlowTest, ReadErrorIsNotTheEndOfTheFile) {
  // Opening succeeds; reading fails with an I/O error at offset 0.
  const Outcome outcome = readPath("/proc/self/mem");
  // A failed read must have its own message. If it passed for the end of the input, the file would
  // look empty and be reported as such.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Problem reading file: /proc/self/mem\n\n");
}

TEST_F(TxtFlowTest, ByteOrderMarkOnlyAtTheStart) {
  const std::string mark = "\xEF\xBB\xBF";
  // After a leading mark the file reads as usual, also when a line end comes between the mark and
  // the text.
  expectExampleValues(*load(mark + kExample));
  expectExampleValues(*load(mark + "\r\n" + kExample));
  // Anywhere else the mark is part of the text.
  expectEnd("\n" + mark + kExample, " The word '" + mark + "flowname' is not correct.\n"
            " Should be one of:\n   "
            "flowname,base,vertices,idxin,idxout,flownorm,flowvalues,aggmethod,Xrange\n");
  // One mark is skipped and the second sticks to the first word, which is then unknown.
  const Outcome twice = read(mark + mark + kExample);
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.out.find("The word '" + mark + "flowname'"), std::string::npos);
}

TEST_F(TxtFlowTest, CommentsAcrossReadBuffers) {
  // Comments and statements longer than any read buffer still end where
  // their line (statement) ends.
  const std::string longComment = "# " + std::string(700000, 'x') + "{;:\n";
  // The comment is 700006 bytes long and ends in "{;:", which would upset braces, statements and
  // keys if the reader forgot that it was inside a comment. It stands between statements, inside a
  // list, and after 300000 blanks, so that buffer ends meet different states.
  const auto reader = load(kHead + longComment + "idxin: {0," + longComment + "1};" +
                           std::string(300000, ' ') + "#" + longComment + "idxout: {1, 2};");
  EXPECT_EQ(reader->getInIdx(), (std::vector<int>{0, 1}));
  EXPECT_EQ(reader->getOutIdx(), (std::vector<int>{1, 2}));
}

TEST_F(TxtFlowTest, EmptyFile) {
  // No bytes, comments alone, and line ends with a tab all join to nothing. Blanks are different:
  // they count as text and lead to the missing-braces message in SyntaxErrors.
  for (const std::string content : {"", "# comment\n\n#another\n", "\r\n\t\n"}) {
    const std::string path = write(content);
    const Outcome outcome = readPath(path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "\nInput file error!\n  It seems that " + path + " is empty.\n\n");
  }
}

TEST_F(TxtFlowTest, SyntaxErrors) {
  // Brace messages go to standard error and the others to standard output, so each case fills one
  // of the two strings.
  struct Case {
    std::string content;
    std::string out;
    std::string err;
  };
  const std::string present = " Parentheses '{}' should be present in\n   line ";
  const std::string balanced = " Parentheses '{}' are not balanced in\n   line ";
  const std::string words =
      " Should be one of:\n   "
      "flowname,base,vertices,idxin,idxout,flownorm,flowvalues,aggmethod,Xrange\n";
  // The number in a brace message counts statements, not lines of the file: ";;" on the first line
  // is reported as 2. The statement is shown joined, without its line ends. A second keyword
  // anywhere in a statement is taken for a missing ";", even within a name, as "base" in
  // "database". A brace before the first ":" means that the colon after the key is missing.
  const std::vector<Case> cases = {
      {"flowname: {a};\n   \n", "", "\n" + present + "2 -->     \n\n"},
      {"flowname: {a};;vertices: {b}", "", "\n" + present + "2 -->  \n\n"},
      {";flowname: {a}", "", "\n" + present + "1 -->  \n\n"},
      {"flowname: {{a};", "", "\n" + balanced + "1 -->  flowname: {{a}\n\n"},
      {"flowname: {a}; vertices\n: {b}}\n", "", "\n" + balanced + "2 -->   vertices: {b}}\n\n"},
      {"flowname: {a} vertices: {b, c};",
       " line:\n   flowname: {a} vertices: {b, c}\n   - missing ';' at the end of line.\n", ""},
      {"flowname: {a};\nvertices: {database, b};",
       " line:\n   vertices: {database, b}\n   - missing ';' at the end of line.\n", ""},
      {"flowname: {idxin flow};",
       " line:\n   flowname: {idxin flow}\n   - missing ';' at the end of line.\n", ""},
      {"flowname {a};", " Missing  ':' after 'flowname ' in line:\n   -flowname {a}\n", ""},
      {"flowname {a:b};", " Missing  ':' after 'flowname ' in line:\n   -flowname {a:b}\n", ""},
      {"flowname: {a};\nxrange: {0,1};", " The word 'xrange' is not correct.\n" + words, ""},
      {"flowname: {a};\nflow: {b};", " The word 'flow' is not correct.\n" + words, ""},
      // Syntax comes first: the bad base after it is never read.
      {"base: {1};\nflowname {a};", " Missing  ':' after 'flowname ' in line:\n   -flowname {a}\n",
       ""},
      // Statements load in order: the bad base ends the run before the bad word.
      {"base: {1};\nnoword: {a};", "Base should be > 1.\n", ""},
  };
  for (const Case& c : cases) expectEnd(c.content, c.out, c.err);
}

TEST_F(TxtFlowTest, OrderErrors) {
  // The order asked for is flowname, vertices, idxin, idxout, flowvalues. The fourth case has
  // idxin but not yet idxout, so one of the two lists is not enough for flowvalues. Xrange and
  // base need nothing before them, as later tests load them alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vertices: {a};flowname: {f};", "  Flow name is not loaded. \n"},
      {"flowname: {f};idxin: {0};vertices: {a};",
       "  Vertices are not loaded. \n    - previous line should end by ';'\n"},
      {kHead + "idxout: {0};idxin: {1};", "  Input nodes should be loaded first. \n"},
      {kHead + "idxin: {1};flowvalues: {1};idxout: {0};",
       "  Input nodes and output nodes should be loaded first. \n"},
      {kHead + "flowvalues: {1};", "  Input nodes and output nodes should be loaded first. \n"},
  };
  for (const auto& [content, out] : cases) expectEnd(content, out);
}

// A file that gives `element` as the only number of `keyword`.
std::string withElement(const std::string& keyword, const std::string& element) {
  // Puts the statements that a keyword depends on in front, so that the order rules hold and the
  // element is the one thing that can end the run.
  if (keyword == "idxin") return kHead + "idxin: {" + element + "};";
  if (keyword == "idxout") return kHead + "idxin: {0};idxout: {" + element + "};";
  if (keyword == "flowvalues") return kHead + "idxin: {0};idxout: {1};flowvalues: {" + element + "};";
  // The element is the upper end, above a very low lower end, so that a complaint about the order
  // of the two cannot hide the one about the number.
  if (keyword == "Xrange") return "Xrange: {-1e300, " + element + "};";
  return keyword + ": {" + element + "};";
}

TEST_F(TxtFlowTest, InvalidNumbers) {
  // Elements are grouped by the keywords that must refuse them, and the loop tries each pair.
  // Fractions are left out for flowvalues, where they are allowed, and infinity is left out for
  // Xrange, which accepts it as an end.
  const std::vector<std::string> all = {"idxin", "idxout", "flowvalues", "flownorm", "base",
                                        "Xrange"};
  const std::vector<std::string> indices = {"idxin", "idxout"};
  const std::vector<std::string> reals = {"flownorm", "base", "Xrange"};
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      // Anything after the number, or no number at all.
      {all, {"2abc", "1x", "5e", "1e5x", "0x1", "0x1p3", "1.2.3", "--1", "+-1", "+", "-", ".",
             "abc", "x2", "nan", "-nan", "NaN(1)", "1e400", "-1e999"}},
      // Fractions only in flow values, and never with an empty part or a zero.
      {indices, {"1/2", "4/2"}},
      {reals, {"1/2", "4/2"}},
      {{"flowvalues"}, {"1/0", "1/2/3", "/2", "2/", "/", "1/-0", "0/0", "1/x", "x/1", "1/2x",
                        "1e400/1e400", "inf/2", "1/inf", "nan/1"}},
      // Not a whole number, or not one that fits in an int.
      {indices, {"2.5", "3.0000001", "1e10", "1e-400", "2147483648", "-2147483649",
                 "99999999999999999999", "inf", "-inf", "Infinity"}},
      // Infinity, and values beyond single precision.
      {{"flowvalues"}, {"inf", "-inf", "Infinity", "1e39", "-1e39", "3.4028236e38",
                        "1e38/0.1", "-1e300/1e-300"}},
      {{"flownorm", "base"}, {"inf", "-inf", "Infinity"}},
  };
  for (const auto& [keywords, elements] : cases)
    for (const std::string& keyword : keywords)
      for (const std::string& element : elements)
        expectEnd(withElement(keyword, element),
                  "  Input error! Invalid number '" + element + "' in '" + keyword + "'.\n");
  // The message shows the element as the reader sees it, without blanks
  // and braces; empty elements between commas are invalid as well.
  const std::vector<std::pair<std::string, std::string>> shown = {
      {kHead + "idxin: {1,,2};", "'' in 'idxin'"},
      {kHead + "idxin: {,1};", "'' in 'idxin'"},
      {kHead + "idxin: {1, 2 x};", "'2x' in 'idxin'"},
      {kHead + "idxin: {0};idxin: {1 , { 2.5 }};", "'2.5' in 'idxin'"},
      {withElement("flowvalues", "1,") + "flowvalues: {2, 3 / 0};", "'3/0' in 'flowvalues'"},
      {"Xrange: {abc, 1};", "'abc' in 'Xrange'"},
      {"Xrange: {, 1};", "'' in 'Xrange'"},
      {"Xrange: {-Inf, 1e999};", "'1e999' in 'Xrange'"},
      {"Xrange: {nan, Inf};", "  Xrange_.secondinf\n  Input error! Invalid number 'nan' in 'Xrange'"},
  };
  for (const auto& [content, what] : shown) {
    // An entry that starts with two blanks is a full message and gets no prefix; the others hold
    // just the part after "Invalid number ". The nan case needs this, because an infinite upper
    // end prints its own line before the lower end is refused.
    const std::string prefix = what.rfind("  ", 0) == 0 ? "" : "  Input error! Invalid number ";
    expectEnd(content, prefix + what + ".\n");
  }
}

TEST_F(TxtFlowTest, ValidNumbers) {
  // Different spellings of the same number: 3 as "3.0" and "3e0", 2 as "0.2e1", 12 as "1 2". A
  // fraction may carry a sign in either part, so 1/-4 is -0.25, and 1e-50/3 underflows to 0
  // without being refused.
  const auto reader = load(kHead +
                           "idxin: {3, 3.0, 3e0, 3.000000000000000000e+00, +2, -1, 0.2e1, -0.0};"
                           "idxin: {2147483647, -2147483648, 2.147483647e9, 1 2, {4}};"
                           "idxout: {0};"
                           "flowvalues: {1/3, -1/2, 1/-4, +6/3, 1 / 8, 1e-50/3, 0.5/1e-30, 7};"
                           "flownorm: {1e-400}; base: {+1.5e0};");
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int, and
  // its negation would not either be an int constant.
  EXPECT_EQ(reader->getInIdx(), (std::vector<int>{3, 3, 3, 3, 2, -1, 2, 0, 2147483647,
                                                  -2147483647 - 1, 2147483647, 12, 4}));
  // Rounds as the reader stores a value, so that 1/3 can be compared exactly.
  const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  EXPECT_EQ(reader->getFlowvalues(),
            (std::vector<double>{single(1.0 / 3.0), -0.5, -0.25, 2, 0.125, 0.0, single(5e29), 7}));
  // Too small for a double, it becomes 0 here, while the same text is refused as an index because
  // it is not whole.
  EXPECT_EQ(reader->getFnorm(), 0.0);
  EXPECT_EQ(reader->getBase(), 1.5);

  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(load("Xrange: {-inf, 1e5};")->getXrange(), std::make_pair(-inf, 1e5));
  // load also demands that nothing is printed: an upper end spelled "inf" is silent, while "Inf"
  // prints a line, as the Xrange test shows.
  EXPECT_EQ(load("Xrange: {-Infinity, inf};")->getXrange(), std::make_pair(-inf, inf));
  EXPECT_EQ(load("Xrange: {1e-400, +2};")->getXrange(), std::make_pair(0.0, 2.0));
}

TEST_F(TxtFlowTest, BaseMustExceedOne) {
  // The limit itself is refused and 1.0001 is accepted, so the comparison is strict.
  for (const std::string base : {"1", "0.5", "-3", "-1e300"})
    expectEnd("base: {" + base + "};", "Base should be > 1.\n");
  EXPECT_EQ(load("base: {1.0001};")->getBase(), 1.0001);
}

TEST_F(TxtFlowTest, Xrange) {
  // The lower end must be strictly below the upper. With both numbers present, or none, the
  // message shows the values, hence 5e-08 for 0.5e-7 and (0,0) for an empty first statement; when
  // the second is missing it shows the text as written, such as (5,).
  expectEnd("Xrange: {10, 0};", "  Wrong Xrange. (10,0)\n");
  expectEnd("Xrange: {5, 5};", "  Wrong Xrange. (5,5)\n");
  expectEnd("Xrange: {};", "  Wrong Xrange. (0,0)\n");
  expectEnd("Xrange: {0.5e-7, 1e-8};", "  Wrong Xrange. (5e-08,1e-08)\n");
  expectEnd("Xrange: {Inf, Inf};", "  Xrange_.secondinf\n  Wrong Xrange. (inf,inf)\n");
  expectEnd("Xrange: { 5 };", "  Wrong Xrange. (5)\n");
  expectEnd("Xrange: {5,};", "  Wrong Xrange. (5,)\n");
  expectEnd("Xrange: {,};", "  Wrong Xrange. (,)\n");

  // Read directly and not through load, because this reading completes and still prints a line.
  const Outcome infinite = read("Xrange: {-Inf, Inf};");
  EXPECT_EQ(infinite.status, 0);
  EXPECT_EQ(infinite.out, "  Xrange_.secondinf\n");
  EXPECT_EQ(infinite.reader->getXrange(),
            std::make_pair(-std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()));
  // Numbers after the second are ignored.
  EXPECT_EQ(load("Xrange: {0, 10, 20};")->getXrange(), std::make_pair(0.0, 10.0));
  // An empty range statement keeps an earlier valid range.
  EXPECT_EQ(load("Xrange: {-1, 2}; Xrange: {};")->getXrange(), std::make_pair(-1.0, 2.0));
}

// Arbitrary bytes, and statements of random keywords and elements with random
// damage: every reading completes or ends through endRun, never otherwise.
TEST_F(TxtFlowTest, ArbitraryInputEndsInOrder) {
  // The first five stand in the order that loading asks for, which the generator below relies on.
  // "x range" joins to an unknown word, and vertices and idxin appear twice so that they are drawn
  // more often.
  const std::vector<std::string> keys = {"flowname", "vertices", "idxin",   "idxout",
                                         "flowvalues", "base",   "Xrange",  "flownorm",
                                         "aggmethod", "x range", "vertices", "idxin"};
  const std::vector<std::string> elements = {"0", "1", "2", "3", "-1", "7", "0.5", "1e39",
                                             "Inf", "-Inf", "a", "", " ", "nan", "2147483648",
                                             "\t", "#", "\n", std::string(1, '\0'), "\xff",
                                             "\r\n"};
  // The fixed seed gives the same 300 files in each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Captures the generator by reference; a copy would repeat the same draw in each call.
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  for (int round = 0; round < 300; ++round) {
    std::string content;
    // One round in five is raw bytes, up to 299 of them and possibly none.
    if (round % 5 == 0) {
      const std::size_t length = random() % 300;
      for (std::size_t i = 0; i < length; ++i) content += static_cast<char>(random() % 256);
    } else {
      const std::size_t statements = random() % 8;
      for (std::size_t k = 0; k < statements; ++k) {
        // Two times in three a statement among the first five takes the key that is due at its
        // place, so that a good share of files gets past the order checks and reaches the number
        // parsing and makeFlow.
        content += (k < 5 && random() % 3 != 0) ? keys[k] : pick(keys);
        content += ": {";
        const std::size_t count = random() % 6;
        for (std::size_t i = 0; i < count; ++i) content += (i ? "," : "") + pick(elements);
        content += "};\n";
      }
      const std::string damage = "{}:;,#\n\r\t x-";
      // About half of the files have one byte replaced by a syntax character. The test for an
      // empty content must come first, since the remainder by a size of zero is undefined.
      if (!content.empty() && random() % 2 == 0)
        content[random() % content.size()] = damage[random() % damage.size()];
    }
    // Builds the flow as well, so that indices outside the vertices and lists of unequal length
    // reach makeFlow.
    const Outcome outcome = readPath(write(content), true);
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 1);
  }
}

TEST_F(TxtFlowTest, LongLinesAndManyStatements) {
  std::string many = "flowname: {f};vertices: {a,b};idxin: {0};idxout: {1};";
  // 200000 statements on one line, each adding one value, so the result also confirms that
  // repeated lists append.
  for (int i = 0; i < 200000; ++i) many += "flowvalues: {1};";
  EXPECT_EQ(load(many)->getFlowvalues().size(), 200000u);

  std::string line = kHead + "idxin: {";
  // The list ends in a comma, and the nothing behind it must not be counted, which leaves exactly
  // a million elements.
  for (int i = 0; i < 1000000; ++i) line += "1,";
  line += "};";
  EXPECT_EQ(load(line)->getInIdx().size(), 1000000u);
}

}  // namespace
}  // namespace quorin
