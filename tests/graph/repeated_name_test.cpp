// The first repeated name, searched in hash buckets on the threads: the
// answer of a plain scan in list order, whatever the number of buckets.
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/repeated_name.h"
#include "name_list.h"

namespace quorin {
namespace {

NameList listOf(const std::vector<std::string>& names) {
  NameList list;
  for (const std::string& name : names) list.push_back(name);
  return list;
}

// The first position whose name came before, with that name's first position.
std::optional<std::pair<std::size_t, std::size_t>> plainScan(const std::vector<std::string>& names) {
  std::map<std::string, std::size_t> seen;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const auto [at, added] = seen.emplace(names[j], j);
    if (!added) return std::make_pair(at->second, j);
  }
  return std::nullopt;
}

TEST(FirstRepeatedName, SmallListsAtEveryBucketCount) {
  const std::vector<std::vector<std::string>> cases{
      {},
      {"a"},
      {"a", "a"},
      {"a", "b", "c", "d"},
      {"a", "b", "c", "c", "a"},  // the later first occurrence repeats first
      {"x", "y", "x", "y", "x"},
      {"", "a", ""},
      {"ab", "a", "b", "ba", "a"},
      {"v1", "v10", "v1 ", "v10", "v1"},
  };
  for (const auto& names : cases) {
    for (int bits = 0; bits <= 6; ++bits)
      EXPECT_EQ(firstRepeatedName(listOf(names), bits), plainScan(names)) << names.size() << " names, " << bits;
  }
}

// Long lists with repeats planted far apart, several per list, at bucket
// counts from one to many (also the count chosen for the size).
TEST(FirstRepeatedName, LongListsMatchAPlainScan) {
  std::mt19937 random(7);
  const std::size_t n = 300000;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
  for (const int bits : {0, 1, 5, repeatedNameBuckets(n), 12}) {
    EXPECT_EQ(firstRepeatedName(listOf(names), bits), std::nullopt) << bits;
  }
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<std::string> planted = names;
    for (int k = 0; k < 3; ++k) {
      const std::size_t from = random() % n;
      const std::size_t to = random() % n;
      if (from != to) planted[to] = planted[from];
    }
    const auto want = plainScan(planted);
    for (const int bits : {0, 3, repeatedNameBuckets(n), 12})
      EXPECT_EQ(firstRepeatedName(listOf(planted), bits), want) << "trial " << trial << ", " << bits;
  }
}

}  // namespace
}  // namespace quorin
