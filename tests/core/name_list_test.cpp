#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "name_list.h"

namespace quorin {
namespace {

TEST(NameList, HoldsNamesBackToBackEmptyOnesIncluded) {
  NameList names;
  EXPECT_TRUE(names.empty());
  for (const char* name : {"Apple", "", "caf\xC3\xA9", "a b"}) names.push_back(name);
  EXPECT_EQ(names.toStrings(), (std::vector<std::string>{"Apple", "", "caf\xC3\xA9", "a b"}));
  EXPECT_EQ(names.bytes(), 5u + 0u + 5u + 3u);
  EXPECT_EQ(names.at(3), "a b");
  EXPECT_THROW(names.at(4), std::out_of_range);
}

// A copy shares the names until either list changes; a change never shows
// in the other one.
TEST(NameList, CopiesAreIndependent) {
  NameList a;
  a.push_back("x");
  a.push_back("y");
  NameList b = a;
  EXPECT_EQ(a, b);
  b.push_back("z");
  a.append(a);  // appending a list to itself doubles it
  EXPECT_EQ(a.toStrings(), (std::vector<std::string>{"x", "y", "x", "y"}));
  EXPECT_EQ(b.toStrings(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_NE(a, b);
  NameList c = b;
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(c, NameList{});
}

}  // namespace
}  // namespace quorin
