// Work shared among threads in fixed blocks: the text written in blocks is
// the text one loop would write, at every count around the block and round
// sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "number_text.h"
#include "parallel.h"

namespace quorin {
namespace {

TEST(WriteInBlocks, SameTextAsOneLoop) {
  constexpr std::size_t kBlock = 7;
  const std::size_t round = 4 * static_cast<std::size_t>(threadCount()) * kBlock;
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, round - 1, round, round + 1,
        3 * round + 5}) {
    std::string want;
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) want += ',';
      appendNumber(want, static_cast<double>(i) / 3.0);
    }
    std::ostringstream out;
    writeInBlocks(out, count, kBlock, [](TextBuffer& text, std::size_t i) {
      char* end = text.room(1 + kNumberTextMax);
      if (i != 0) *end++ = ',';
      text.done(writeNumber(end, static_cast<double>(i) / 3.0));
    });
    EXPECT_EQ(out.str(), want) << count << " items";
  }
}

// Items of very different lengths, some far larger than the first buffer:
// the buffer grows and keeps what it holds.
TEST(WriteInBlocks, ItemsLargerThanTheBufferKeepTheirText) {
  std::string want;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < 40; ++i) {
    items.push_back(std::string(i % 5 == 0 ? 9000 + i : i, static_cast<char>('a' + i % 26)));
    want += items.back();
  }
  std::ostringstream out;
  writeInBlocks(out, items.size(), 3, [&](TextBuffer& text, std::size_t i) {
    text.done(writePadded(text.room(items[i].size()), items[i], 0));
  });
  EXPECT_EQ(out.str(), want);
}

// Distinct keys in a scrambled order, at counts around the run length of
// the sort (2^15) and its merges: the order std::sort gives.
TEST(ParallelSort, SameOrderAsOneSort) {
  constexpr std::size_t kRun = std::size_t{1} << 15;
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kRun - 1, kRun, kRun + 1,
                                  2 * kRun, 3 * kRun + 17, 5 * kRun - 1}) {
    std::vector<std::uint64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = (i * 2654435761u) % 4294967311u;  // a prime modulus
    std::vector<std::uint64_t> want = keys;
    std::sort(want.begin(), want.end(), std::greater<>());
    parallelSort(keys, std::greater<>());
    EXPECT_EQ(keys, want) << count << " keys";
  }
}

// Runs that are already in order, and in reverse order, and keys that order
// only by a second field.
TEST(ParallelSort, OrderedReversedAndTwoFieldKeys) {
  const std::size_t count = 100000;
  std::vector<std::size_t> ascending(count);
  for (std::size_t i = 0; i < count; ++i) ascending[i] = i;
  std::vector<std::size_t> keys = ascending;
  parallelSort(keys, std::less<>());
  EXPECT_EQ(keys, ascending);
  std::reverse(keys.begin(), keys.end());
  parallelSort(keys, std::less<>());
  EXPECT_EQ(keys, ascending);
  std::vector<std::pair<int, std::size_t>> pairs(count);
  for (std::size_t i = 0; i < count; ++i) pairs[i] = {static_cast<int>(i % 3), count - i};
  std::vector<std::pair<int, std::size_t>> want = pairs;
  std::sort(want.begin(), want.end());
  parallelSort(pairs, std::less<>());
  EXPECT_EQ(pairs, want);
}

// Every pair of neighbours checked, across the blocks' borders too: a
// single failing pair anywhere is found.
TEST(EveryNeighbourPair, FindsAnyFailingPair) {
  const std::size_t count = 200001;
  std::vector<int> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<int>(i);
  const auto ascending = [&](std::size_t a, std::size_t b) { return values[a] < values[b]; };
  EXPECT_TRUE(everyNeighbourPair(count, ascending));
  EXPECT_TRUE(everyNeighbourPair(0, ascending));
  EXPECT_TRUE(everyNeighbourPair(1, ascending));
  for (const std::size_t at : {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, count - 1}) {
    std::swap(values[at - 1], values[at]);
    EXPECT_FALSE(everyNeighbourPair(count, ascending)) << at;
    std::swap(values[at - 1], values[at]);
  }
}

}  // namespace
}  // namespace quorin
