// Work shared among threads in blocks of a fixed size.  The blocks depend
// only on the amount of work, never on the number of threads, so a sum
// formed per block and then over the blocks in order comes out the same,
// bit for bit, whatever the number of threads and from run to run.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <thread>
#include <vector>

namespace quorin {

// The threads quorin works with: the QUORIN_THREADS environment variable
// when it holds a whole number from 1 to 1024, else the cores available.
// Read once, at the first call.
int threadCount();

// Calls body(block, begin, end) for every block [begin, end) of
// [0, count) cut every `blockSize` items, block = begin / blockSize, on up to
// threadCount() threads; returns when all are done.  Bodies of different
// blocks must touch different data, and must not throw.
template <typename Body>
void forEachBlock(std::size_t count, std::size_t blockSize, Body body) {
  const std::size_t blocks = (count + blockSize - 1) / blockSize;
  const auto threads = static_cast<std::size_t>(threadCount());
  auto run = [&](std::size_t block) {
    const std::size_t begin = block * blockSize;
    body(block, begin, begin + blockSize < count ? begin + blockSize : count);
  };
  if (threads <= 1 || blocks <= 1) {
    for (std::size_t block = 0; block < blocks; ++block) run(block);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t block = next++; block < blocks; block = next++) run(block);
  };
  std::vector<std::thread> helpers;
  const std::size_t extra = (threads < blocks ? threads : blocks) - 1;
  helpers.reserve(extra);
  for (std::size_t i = 0; i < extra; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

// The sum of term(i) over [0, count): summed in order within each block of
// `blockSize`, then the block sums in block order.
template <typename Term>
double blockSum(std::size_t count, std::size_t blockSize, Term term) {
  std::vector<double> partial((count + blockSize - 1) / blockSize, 0.0);
  forEachBlock(count, blockSize, [&](std::size_t block, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += term(i);
    partial[block] = sum;
  });
  double total = 0.0;
  for (const double sum : partial) total += sum;
  return total;
}

// Writes the text of items [0, count) to out, in order: append(text, i)
// appends the text of item i.  Blocks of `blockSize` items are formatted on
// the threads, a few blocks per thread in each round, and each round is
// written in block order, so the text is the one a single thread would
// write, and only one round's text is held at a time.
template <typename Stream, typename Append>
void writeInBlocks(Stream& out, std::size_t count, std::size_t blockSize, Append append) {
  const std::size_t blocks = (count + blockSize - 1) / blockSize;
  const std::size_t round = 4 * static_cast<std::size_t>(threadCount());
  std::vector<std::string> texts(blocks < round ? blocks : round);
  for (std::size_t first = 0; first < blocks; first += round) {
    const std::size_t offset = first * blockSize;
    const std::size_t items = count - offset < round * blockSize ? count - offset : round * blockSize;
    forEachBlock(items, blockSize, [&](std::size_t block, std::size_t begin, std::size_t end) {
      std::string& text = texts[block];
      text.clear();
      for (std::size_t i = offset + begin; i < offset + end; ++i) append(text, i);
    });
    for (std::size_t block = 0; block * blockSize < items; ++block)
      out.write(texts[block].data(), static_cast<std::streamsize>(texts[block].size()));
  }
}

}  // namespace quorin
