/*
 * Checks how parseOptions turns a command line into an Options value. The parse helper puts the
 * program name in front of the given words, as a real argument list has it. The tests cover the
 * defaults, values given as a separate word or attached to the option, and the options whose value
 * is itself interpreted, such as the delimiter, the column list and the texts for missing cells.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "import/options.h"

namespace quorin::importer {
namespace {

Options parse(std::initializer_list<const char*> words) {
  std::vector<const char*> argv{"quorin-import"};
  argv.insert(argv.end(), words.begin(), words.end());
  return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// A lone "-" is taken as the input, not as an option.
TEST(ImportOptions, DefaultsAndEveryOption) {
  const Options plain = parse({"games.csv"});
  EXPECT_EQ(plain.input, "games.csv");
  EXPECT_EQ(plain.form, Form::pairs);
  EXPECT_EQ(plain.delimiter, ',');
  EXPECT_FALSE(plain.header);
  EXPECT_FALSE(plain.hasName);
  EXPECT_EQ(plain.aggregate, "");
  EXPECT_EQ(plain.output, "");

  const Options all = parse({"--form", "scores", "--header", "--name", "Season 1",
                             "--aggregate", "sum", "--delimiter", ";", "-o", "out.flow", "-"});
  EXPECT_EQ(all.input, "-");
  EXPECT_EQ(all.form, Form::scores);
  EXPECT_TRUE(all.header);
  EXPECT_TRUE(all.hasName);
  EXPECT_EQ(all.name, "Season 1");
  EXPECT_EQ(all.aggregate, "sum");
  EXPECT_EQ(all.delimiter, ';');
  EXPECT_EQ(all.output, "out.flow");
}

// "--name=" sets an empty name, and only hasName tells that apart from no name given.
TEST(ImportOptions, AttachedValuesAndTheEndOfOptions) {
  const Options attached = parse({"--form=matrix", "-oout.flow", "--name=", "a.csv"});
  EXPECT_EQ(attached.form, Form::matrix);
  EXPECT_EQ(attached.output, "out.flow");
  EXPECT_TRUE(attached.hasName);
  EXPECT_EQ(attached.name, "");
  // After "--" a word that starts with "-" is the input.
  EXPECT_EQ(parse({"--", "-games.csv"}).input, "-games.csv");
  // The last of a repeated option counts.
  EXPECT_EQ(parse({"--form", "scores", "--form", "pairs", "a"}).form, Form::pairs);
}

// The three spellings are a real tab character, a backslash followed by t, and the word "tab".
TEST(ImportOptions, TabDelimiterSpelledThreeWays) {
  for (const char* tab : {"\t", "\\t", "tab"})
    EXPECT_EQ(parse({"--delimiter", tab, "a"}).delimiter, '\t') << tab;
  EXPECT_EQ(parse({"--delimiter", "|", "a"}).delimiter, '|');
}

// Entries are trimmed, and one made of digits is a column number, read as decimal: "012" is 12,
// not octal 10. The number 0 marks a column given by name.
TEST(ImportOptions, ColumnsByNumberOrName) {
  const Options options = parse({"--form", "scores", "--header", "--columns", "visitor, 4 ,v_goals,012", "a"});
  // Stops the test here if the count is wrong, since the lines below index up to 3.
  ASSERT_EQ(options.columns.size(), 4U);
  EXPECT_EQ(options.columns[0].number, 0U);
  EXPECT_EQ(options.columns[0].name, "visitor");
  EXPECT_EQ(options.columns[1].number, 4U);
  EXPECT_EQ(options.columns[1].name, "");
  EXPECT_EQ(options.columns[2].name, "v_goals");
  EXPECT_EQ(options.columns[3].number, 12U);
  EXPECT_TRUE(parse({"a"}).columns.empty());
}

// A given list replaces the default instead of adding to it, so after "--missing NA" an empty cell
// is no longer in the list. A blank entry, as in " NA , ,-999", puts it back.
TEST(ImportOptions, MissingTextsReplaceTheEmptyCell) {
  EXPECT_EQ(parse({"a"}).missing, std::vector<std::string>{""});
  EXPECT_EQ(parse({"--missing", "NA", "a"}).missing, std::vector<std::string>{"NA"});
  EXPECT_EQ(parse({"--missing", " NA , ,-999", "a"}).missing,
            (std::vector<std::string>{"NA", "", "-999"}));
  EXPECT_EQ(parse({"--missing=", "a"}).missing, std::vector<std::string>{""});
}

}  // namespace
}  // namespace quorin::importer
