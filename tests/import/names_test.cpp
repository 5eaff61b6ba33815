/*
 * Checks the rules for names on their way into a flow file: which characters and words are
 * refused, how whitespace is replaced, and how vertices get their numbers. nameFault returns a
 * description of the broken rule, or an empty text for an acceptable name. checkedFlowName and
 * NameTable instead end the run with RunEnded. NameTable remembers the original spelling and the
 * row of a name beside its safe form, which lets it report renamings and clashes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "flow.h"
#include "import/names.h"
#include "run_end.h"

namespace quorin::importer {
namespace {

TEST(ImportNames, ReservedWordsAreTheReadersKeywords) {
  // The reader is only asked about words and loads nothing, so the path is never opened.
  const txtFlow reader("unused");
  for (const std::string_view word : reservedWords())
    EXPECT_TRUE(reader.isReservedWord(std::string(word))) << word;
}

TEST(ImportNames, FaultsNameTheRule) {
  struct Case {
    const char* name;
    // Selects the stricter rule for vertex names: "a,b" is refused as a vertex, where the comma
    // separates names, but accepted otherwise.
    bool vertex;
    const char* fault;
  };
  const Case cases[] = {
      {"Apple", true, ""},
      {"Crème brûlée: 2", true, ""},
      {"", true, "is empty"},
      {"a,b", true, "contains ',', which separates the names in a flow file"},
      {"a,b", false, ""},
      {"a;b", false, "contains ';', which ends a statement in a flow file"},
      {"C#", true, "contains '#', which starts a comment in a flow file"},
      {"{x", true, "contains '{', which encloses a value in a flow file"},
      {"x}", false, "contains '}', which encloses a value in a flow file"},
      {"Database", true, "contains 'base', a reserved word of the flow format"},
      {"myidxout", true, "contains 'idxout', a reserved word of the flow format"},
      {"xrange", true, ""},  // the reader's keywords are case-sensitive
      {"Base", true, ""},
      // A forbidden character is reported before a keyword.
      {"base;", true, "contains ';', which ends a statement in a flow file"},
  };
  // Reserved words are searched for anywhere in the name, which is why "Database" fails through
  // its "base" while "Base" passes.
  for (const Case& c : cases)
    EXPECT_EQ(nameFault(c.name, c.vertex), c.fault) << c.name;
}

// Replacement is one for one: two blanks give two underscores, so runs are not shortened here,
// unlike in a flow's name.
TEST(ImportNames, EveryWhitespaceCharacterBecomesAnUnderscore) {
  EXPECT_EQ(blanksToUnderscores("New York"), "New_York");
  EXPECT_EQ(blanksToUnderscores("a  b\tc\nd\re\vf\fg"), "a__b_c_d_e_f_g");
  EXPECT_EQ(blanksToUnderscores("plain"), "plain");
}

// Outer whitespace is dropped and each inner run shrinks to one blank. A name of whitespace alone
// is empty after that and ends the run.
TEST(ImportNames, FlowNameKeepsSingleBlanks) {
  EXPECT_EQ(checkedFlowName("  My \t first\n flow ", true), "My first flow");
  EXPECT_EQ(checkedFlowName("Results, 2024: final", true), "Results, 2024: final");
  EXPECT_THROW(checkedFlowName(" \t ", true), RunEnded);
  EXPECT_THROW(checkedFlowName("database", false), RunEnded);
}

// The second argument is the row, which does not affect the number: "Pear" stays 0 in row 2. "New
// York" is used twice but listed once among the renamed names.
TEST(ImportNames, VerticesAreNumberedByFirstAppearance) {
  NameTable names;
  EXPECT_EQ(names.index("Pear", 1), 0);
  EXPECT_EQ(names.index("New York", 1), 1);
  EXPECT_EQ(names.index("Pear", 2), 0);
  EXPECT_EQ(names.index("Fig", 3), 2);
  EXPECT_EQ(names.index("New York", 4), 1);
  EXPECT_EQ(names.safeNames(), (std::vector<std::string>{"Pear", "New_York", "Fig"}));
  const std::vector<std::pair<std::string, std::string>> renamed{{"New York", "New_York"}};
  EXPECT_EQ(names.renamed(), renamed);
  EXPECT_EQ(renamedNote(names),
            "quorin-import: note: blanks in names became '_': 'New York' -> 'New_York'\n");
  EXPECT_EQ(renamedNote(NameTable()), "");
}

TEST(ImportNames, ManyNamesKeepTheirNumbers) {
  NameTable names;
  // Each name is a temporary string that is gone after the call, so the table must keep its own
  // copy for the second, backward pass to find it.
  for (int k = 0; k < 5000; ++k) EXPECT_EQ(names.index("n" + std::to_string(k), 1), k);
  for (int k = 4999; k >= 0; --k) EXPECT_EQ(names.index("n" + std::to_string(k), 2), k);
  EXPECT_EQ(names.size(), 5000u);
  testing::internal::CaptureStderr();
  EXPECT_THROW(names.index("", 3), RunEnded);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorin-import: row 3: a name is empty\n");
}

// Accepting both spellings would give two vertices the same name in the file. The clash is found
// in either order of arrival, and also when neither spelling is the safe one: "a b" and "a\tb"
// both become "a_b".
TEST(ImportNames, NamesThatMeetAfterRenamingAreRejected) {
  for (const auto& [first, second] : std::vector<std::pair<const char*, const char*>>{
           {"New York", "New_York"}, {"New_York", "New York"}, {"a b", "a\tb"}}) {
    NameTable names;
    names.index(first, 1);
    testing::internal::CaptureStderr();
    EXPECT_THROW(names.index(second, 2), RunEnded) << first << " / " << second;
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("row 2: names '" + std::string(first) + "' (row 1) and '" +
                           std::string(second) + "' both become"),
              std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace quorin::importer
