#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run/options.h"
#include "run_end.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using Strings = std::vector<std::string>;

// A mutable argv over owned strings, as main receives it.
class CommandLine {
 public:
  explicit CommandLine(const Strings& words) : words_(words) {
    for (std::string& word : words_) pointers_.push_back(word.data());
  }
  int argc() const { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }
  Strings current() const { return Strings(pointers_.begin(), pointers_.end()); }

 private:
  Strings words_;
  std::vector<char*> pointers_;
};

// The report echoes argv after parsing: the words the parser did not consume
// move to the front, in order, over the entries that were there; the count
// and the entries after them stay.
TEST(Parse, UnmatchedWordsMoveToTheFrontOfArgv) {
  struct Case {
    Strings typed;
    Strings after;
  };
  const std::vector<Case> cases = {
      {{"quorin", "-f", "x"}, {"quorin", "-f", "x"}},
      {{"quorin", "-f", "x", "a", "b"}, {"quorin", "a", "b", "a", "b"}},
      {{"quorin", "a", "-f", "x", "b"}, {"quorin", "a", "b", "x", "b"}},
      {{"quorin", "-f", "x", "--", "a", "b"}, {"quorin", "a", "b", "--", "a", "b"}},
      {{"quorin", "-w", "-f", "x", "c"}, {"quorin", "c", "-f", "x", "c"}},
      {{"quorin", "-fx", "-r", "2,5", "a"}, {"quorin", "a", "-r", "2,5", "a"}},
  };
  for (const Case& c : cases) {
    CommandLine line(c.typed);
    const Options result = parse(line.argc(), line.argv());
    EXPECT_EQ(line.current(), c.after) << "typed: " << ::testing::PrintToString(c.typed);
    EXPECT_EQ(result.file, "x");
  }
}

TEST(Parse, RepeatedFileOptionKeepsTheLastValue) {
  CommandLine line({"quorin", "-f", "first.flow", "--file", "second.flow"});
  EXPECT_EQ(parse(line.argc(), line.argv()).file, "second.flow");
}

// Defaults never count as given: the run applies only options that occur.
TEST(Parse, DefaultsAreReadableButNotCounted) {
  CommandLine line({"quorin", "-f", "x"});
  const Options result = parse(line.argc(), line.argv());
  EXPECT_FALSE(result.hasAggregation);
  EXPECT_FALSE(result.hasFnorm);
  EXPECT_FALSE(result.hasBase);
  EXPECT_FALSE(result.hasRange);
  EXPECT_EQ(result.aggregation, "undef");
  EXPECT_EQ(result.fnorm, -1.0);
  EXPECT_EQ(result.base, 2.0);
  EXPECT_EQ(result.range, "0,0");
  EXPECT_FALSE(result.sort || result.test || result.weight || result.logflow);
}

// Every option lands in its own field, long and short forms alike.
TEST(Parse, GivenOptionsReachTheirFields) {
  CommandLine line({"quorin", "--file=in.flow", "-a", "sum", "--range", "1,3", "-l", "--sort",
                    "-t", "--weight", "--base", "3", "-n", "4"});
  const Options result = parse(line.argc(), line.argv());
  EXPECT_EQ(result.file, "in.flow");
  EXPECT_EQ(result.aggregation, "sum");
  EXPECT_TRUE(result.hasAggregation);
  EXPECT_EQ(result.range, "1,3");
  EXPECT_TRUE(result.hasRange);
  EXPECT_TRUE(result.logflow && result.sort && result.test && result.weight);
  EXPECT_EQ(result.base, 3.0);
  EXPECT_EQ(result.fnorm, 4.0);
}

// Parse errors end the run before help is looked at; any option other than
// help or version still needs -f.
TEST(Parse, EarlyEndsCarryTheirStatus) {
  struct Case {
    Strings typed;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"prog"}, 1, "\nprog -h [--help] for more details.\n\n"},
      {{"quorin", "-w"}, 1, "Command line option '-f' or '--file' is missing.\n"},
      {{"quorin", "-h", "-b", "x"}, 1,
       "error parsing options: Argument \u2018x\u2019 failed to parse\n"},
  };
  for (const Case& c : cases) {
    CommandLine line(c.typed);
    const testing_support::Ended ended =
        testing_support::endOf([&] { parse(line.argc(), line.argv()); });
    EXPECT_EQ(ended.status, c.status) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(ended.out, c.out) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(ended.err, "");
  }
}

// -n and -b take a number only when it is the whole word; the number syntax
// is the stream's (blanks before it are skipped).
TEST(Parse, NumericOptionsTakeOnlyAWholeNumber) {
  const std::vector<std::pair<std::string, double>> accepted = {
      {"2", 2.0}, {"1.5", 1.5}, {"-1", -1.0}, {"2e1", 20.0}, {"+3", 3.0}, {" 4", 4.0}, {".5", 0.5}};
  for (const auto& [text, value] : accepted) {
    CommandLine line({"quorin", "-f", "x", "-b", text, "--fnorm", text});
    const Options result = parse(line.argc(), line.argv());
    EXPECT_EQ(result.base, value) << text;
    EXPECT_EQ(result.fnorm, value) << text;
    EXPECT_TRUE(result.hasBase && result.hasFnorm) << text;
  }
  for (const std::string text : {"2,5", "5abc", "0x1p3", "1e", "5 ", "", "abc", "nan", "inf", "1e400"}) {
    for (const char* option : {"-b", "-n"}) {
      CommandLine line({"quorin", "-f", "x", option, text});
      const testing_support::Ended ended =
          testing_support::endOf([&] { parse(line.argc(), line.argv()); });
      EXPECT_EQ(ended.status, 1) << option << " " << text;
      EXPECT_EQ(ended.out, "error parsing options: Argument \u2018" + text + "\u2019 failed to parse\n")
          << option << " " << text;
    }
  }
}

// Words as long as Linux passes them (128 KiB) parse as short ones do, also
// when the parser fails on them.
TEST(Parse, VeryLongWordsParseAsShortOnes) {
  const std::string word(130000, 'a');
  {
    CommandLine line({"quorin", "--aggregation=" + word, "-f" + word, word});
    const Options result = parse(line.argc(), line.argv());
    EXPECT_EQ(result.aggregation, word);
    EXPECT_EQ(result.file, word);
    EXPECT_EQ(line.current()[1], word);
  }
  const std::vector<std::pair<Strings, std::string>> failing = {
      {{"quorin", "-f", "x", "-x" + word}, "Option \u2018x\u2019 does not exist"},
      {{"quorin", "-f", "x", "--" + word}, "Option \u2018" + word + "\u2019 does not exist"},
      {{"quorin", "-f", "x", "-b", word}, "Argument \u2018" + word + "\u2019 failed to parse"},
  };
  for (const auto& [typed, message] : failing) {
    CommandLine line(typed);
    const testing_support::Ended ended =
        testing_support::endOf([&] { parse(line.argc(), line.argv()); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "error parsing options: " + message + "\n");
  }
}

}  // namespace
}  // namespace quorin
