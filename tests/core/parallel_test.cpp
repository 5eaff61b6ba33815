// Work shared among threads in fixed blocks: the text written in blocks is
// the text one loop would write, at every count around the block and round
// sizes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

}  // namespace
}  // namespace quorin
