// Work shared among threads in fixed blocks: the text written in blocks is
// the text one loop would write, at every count around the block and round
// sizes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    auto append = [](std::string& text, std::size_t i) {
      if (i != 0) text += ',';
      appendNumber(text, static_cast<double>(i) / 3.0);
    };
    std::string want;
    for (std::size_t i = 0; i < count; ++i) append(want, i);
    std::ostringstream out;
    writeInBlocks(out, count, kBlock, append);
    EXPECT_EQ(out.str(), want) << count << " items";
  }
}

}  // namespace
}  // namespace quorin
