/*
 * Pins down the exact results of text helpers that split, trim and parse small delimited or braced
 * strings. Table rows pair an input with its expected output, and the failure message prints the
 * input so a broken row can be found. Several tests also look at the receiver after the call,
 * because some operations consume or edit their text while others must leave it intact.
 * Unacceptable input surfaces in two ways here: a ParenthesesError carrying a message, or a
 * RunEnded carrying an exit status.
 */
#include "text/zels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run_end.h"

namespace quorin {
namespace {

using Strings = std::vector<std::string>;

TEST(ZelSSplit, TokensAndConsumedText) {
  struct Case {
    std::string text;
    Strings tokens;
  };
  // A separator closes a token, so "a," yields one token and ",," yields two empty ones. Leading
  // and doubled separators still produce empty tokens, and blanks are kept.
  const std::vector<Case> cases = {
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a,b,", {"a", "b"}},
      {",,", {"", ""}},
      {"", {}},
      {" a , b", {" a ", " b"}},
      {"abc", {"abc"}},
  };
  for (const Case& c : cases) {
    zelS text(c.text);
    EXPECT_EQ(text.split(','), c.tokens) << "text: " << c.text;
    // Splitting drains the receiver even when no separator occurs, so each row needs its own
    // object.
    EXPECT_EQ(text.tostring(), "") << "text: " << c.text;
  }
}

TEST(ZelSSplit, ManyTokensKeepOrder) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + ";";
  const Strings tokens = zelS(text).split(';');
  ASSERT_EQ(tokens.size(), 100000u);
  EXPECT_EQ(tokens.front(), "0");
  EXPECT_EQ(tokens.back(), "99999");
}

TEST(ZelSKeyValue, KeyAndPreparedValue) {
  struct Case {
    std::string text;
    std::string key;
    std::string value;
  };
  // The first colon divides the text, so "Xrange: {a:b}" keeps the second one in its value. Keys
  // lose their blanks. Values under flowname keep single blanks, whereas idxin and vertices values
  // lose them entirely ("a b,c" becomes "ab,c"). Without a colon the whole text feeds both halves,
  // and braces vanish from the value only.
  const std::vector<Case> cases = {
      {"flowname:  My   first\tflow ", "flowname", "My first flow"},
      {"idxin : {1, 2,3}", "idxin", "1,2,3"},
      {"vertices:{a b,c}", "vertices", "ab,c"},
      // Blanks are reduced before the braces go, so those inside them stay.
      {"flowname: { A  B }", "flowname", " A B "},
      {" flow name :{x}", "flowname", "x"},
      {"flowname:{a\vb\rc}", "flowname", "a b\rc"},
      {"Xrange: {a:b}", "Xrange", "a:b"},
      {"base:{{2}}}", "base", "2"},
      {"no colon {x}", "nocolon{x}", "nocolonx"},
  };
  for (const Case& c : cases) {
    const zelS text(c.text);
    const auto kv = text.keyvalue_pair();
    EXPECT_EQ(kv.first, c.key) << "text: " << c.text;
    EXPECT_EQ(kv.second, c.value) << "text: " << c.text;
    EXPECT_EQ(text.tostring(), c.text);
  }
}

TEST(ReduceSpace, CollapsesBlanksAndTrimsOne) {
  // Space, tab, newline and vertical tab count as blanks; carriage return and form feed do not. In
  // "a \r b" the \r therefore separates two runs, and both spaces survive.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {" ", ""},
      {"  a  b  ", "a b"},
      {"a\tb", "a b"},
      {"a\t \v\nb", "a b"},
      {"a \r b", "a \r b"},
      {"\fa\f", "\fa\f"},
      {"\ta\n", "a"},
      {"ab", "ab"},
  };
  for (const auto& [input, expected] : cases) {
    std::string text = input;
    reduce_space(text);
    EXPECT_EQ(text, expected) << "input: '" << input << "'";
  }
}

TEST(ReduceSpace, LongTextInOnePass) {
  // Erasing blanks one by one would shift the long tail each time and take quadratic time. The
  // three edits leave a leading, a middle and a trailing run, the last starting with a tab.
  std::string text(20'000'000, ' ');
  text[10] = 'x';
  text[text.size() / 2] = 'y';
  text[text.size() / 2 + 1] = '\t';
  reduce_space(text);
  EXPECT_EQ(text, "x y");
}

TEST(ZelSCheckParentheses, CountsOnly) {
  const std::string unbalanced = " Parentheses '{}' are not balanced";
  const std::string missing = " Parentheses '{}' should be present";
  const std::vector<std::pair<std::string, std::string>> failing = {
      {"{{}", unbalanced}, {"}", unbalanced}, {"abc", missing}, {"", missing}};
  // Equal counts are not enough: "abc" has zero of each brace and fails with the other message.
  for (const auto& [text, message] : failing) {
    try {
      zelS(text).checkParentheses();
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const ParenthesesError& error) {
      EXPECT_EQ(error.message, message) << "text: " << text;
    }
  }
  // Order is not examined, so "}{" passes with one brace of each kind.
  for (const std::string text : {"{}", "}{", "a{b}c{d}"}) {
    EXPECT_NO_THROW(zelS(text).checkParentheses()) << "text: " << text;
  }
}

TEST(ZelSCountSubstring, NonOverlapping) {
  // The search resumes after a whole match: "aaaa" matches at 0 and 2, while "aaa" has one
  // character left over.
  EXPECT_EQ(zelS("aaaa").countSubstring("aa"), 2);
  EXPECT_EQ(zelS("aaa").countSubstring("aa"), 1);
  EXPECT_EQ(zelS("idxinidxin").countSubstring("idxin"), 2);
  EXPECT_EQ(zelS("abc").countSubstring(""), 0);
  EXPECT_EQ(zelS("").countSubstring("a"), 0);
}

TEST(ZelSRemoveChar, EditsReceiverAndReturnsCopy) {
  zelS text("a,b,,c");
  const zelS copy = text.removeChar(',');
  EXPECT_EQ(text.tostring(), "abc");
  EXPECT_EQ(copy.tostring(), "abc");
}

TEST(ZelSMakearc, ParsesAndToleratesOtherText) {
  const auto arc = zelS("(a,b):2.5").makearc();
  EXPECT_EQ(arc.first, std::make_pair(std::string("a"), std::string("b")));
  EXPECT_DOUBLE_EQ(arc.second, 2.5);
  const zelS text("( a , b ): 1e1");
  EXPECT_EQ(text.makearc().first, std::make_pair(std::string(" a "), std::string(" b ")));
  EXPECT_DOUBLE_EQ(text.makearc().second, 10.0);
  EXPECT_EQ(text.tostring(), "( a , b ): 1e1");
  // Only the number is pinned for malformed text; it falls back to 0.0 when nothing numeric
  // follows the colon.
  for (const std::string odd : {"", "x", ":", "(a):", ",:x"}) {
    const auto result = zelS(odd).makearc();
    EXPECT_EQ(result.second, 0.0) << odd;
  }
}

TEST(RemoveChars, PrefixSuffixAndEverywhere) {
  struct Case {
    void (*edit)(std::string&, const std::string&);
    std::string text;
    std::string set;
    std::string expected;
  };
  // The second argument is a set of characters, not a substring. Prefix and suffix removal stop at
  // the first character outside it, so ", a ," keeps its tail.
  const std::vector<Case> cases = {
      {remove_first_chars, "  ,,x", " ,", "x"},
      {remove_first_chars, "   ", " ", ""},
      {remove_first_chars, "", " ", ""},
      {remove_first_chars, ", a ,", " ,", "a ,"},
      {remove_last_chars, "x , ", " ,", "x"},
      {remove_last_chars, ",,,", ",", ""},
      {remove_chars, "a{b}c{", "{}", "abc"},
      {remove_chars, "abc", "", "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    c.edit(text, c.set);
    EXPECT_EQ(text, c.expected) << "text: '" << c.text << "' set: '" << c.set << "'";
  }
}

TEST(RemoveChar, SingleCharacterForms) {
  std::string text = "xxaxbxx";
  remove_first_char(text, 'x');
  EXPECT_EQ(text, "axbxx");
  remove_last_char(text, 'x');
  EXPECT_EQ(text, "axb");
  remove_char(text, 'x');
  EXPECT_EQ(text, "ab");
  std::string same = "xxx";
  remove_last_char(same, 'x');
  EXPECT_EQ(same, "");
  // The string is already empty here, which covers empty input.
  remove_first_char(same, 'x');
  EXPECT_EQ(same, "");
  std::string spaced = " a\tb\nc\v\f\r ";
  // Unlike reduce_space, this also drops \f and \r.
  remove_space(spaced);
  EXPECT_EQ(spaced, "abc");
}

TEST(Trim, EditsAndReturnsTheString) {
  std::string text = "--a-b--";
  // Comparing addresses proves that the argument itself is returned, not a copy.
  EXPECT_EQ(&ltrim(text, "-"), &text);
  EXPECT_EQ(text, "a-b--");
  EXPECT_EQ(rtrim(text, "-"), "a-b");
  std::string both = " \t x y \n";
  EXPECT_EQ(trim(both), "x y");
  std::string only = "---";
  EXPECT_EQ(trim(only, "-"), "");
}

TEST(TestCharInString, FindsCharacter) {
  EXPECT_TRUE(testCharInString("a.b", '.'));
  EXPECT_FALSE(testCharInString("ab", '.'));
  EXPECT_FALSE(testCharInString("", '.'));
}

TEST(SplitPosition, IntegerPairs) {
  // Without a dot both halves are 0. Otherwise each half is read up to its first non-digit after
  // an optional sign, and one that is unreadable or too large for int becomes 0 without affecting
  // the other.
  const std::vector<std::pair<std::string, std::pair<int, int>>> cases = {
      {"11.9", {11, 9}},   {"11", {0, 0}},     {"-2.+3", {-2, 3}},
      {"1.2.3", {1, 2}},   {"A.B", {0, 0}},    {"3.", {3, 0}},
      {".", {0, 0}},       {"4x.5y", {4, 5}},  {"99999999999.1", {0, 1}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(splitPosition(text), expected) << text;
}

TEST(String2range, ValidRanges) {
  // A dot separates too, so "2.5" means 2 to 5. Exponents are accepted, and a descending pair is
  // not reordered.
  const std::vector<std::pair<std::string, std::pair<double, double>>> cases = {
      {"2,5", {2, 5}}, {"2-5", {2, 5}}, {"0,0", {0, 0}}, {"5,2", {5, 2}},
      {"2e1,5", {20, 5}}, {"2.5", {2, 5}}, {"1e0,0e5", {1, 0}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(string2range(text), expected) << text;
}

TEST(String2range, InvalidRangesEndTheRun) {
  for (const std::string text : {"2", "1,2,3", "0.5,1", "-1,1", "2,", "", "a,b", ",5", "5,x",
                                 "1 2,3", "2x,5", "7,8x", "2e,5", "0x1,2", "nan,1", "1,nan",
                                 "inf,0", "0,infinity", "1e400,2", "2,1e999"}) {
    testing::internal::CaptureStdout();
    try {
      string2range(text);
      // Capture must be closed on this path as well, because GoogleTest allows only one stdout
      // capture at a time and the next iteration opens another.
      testing::internal::GetCapturedStdout();
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const RunEnded& end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                "  invalid range: " + text + "\n      should be: 2,5 or 2-5\n");
    }
  }
}

TEST(GetKeyValues, InsertionOrderForEqualKeys) {
  // A multimap keeps equal keys in insertion order, so "0" comes last rather than being sorted
  // first.
  const std::multimap<std::string, std::string> map = {
      {"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}, {"a", "0"}};
  EXPECT_EQ(getKeyValues(map, "a"), (Strings{"1", "3", "0"}));
  EXPECT_EQ(getKeyValues(map, "c"), (Strings{"4"}));
  EXPECT_TRUE(getKeyValues(map, "z").empty());
}

}  // namespace
}  // namespace quorin
