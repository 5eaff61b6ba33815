// Work shared among threads in blocks of a fixed size.  The blocks depend
// only on the amount of work, never on the number of threads, so a sum
// formed per block and then over the blocks in order comes out the same,
// bit for bit, whatever the number of threads and from run to run.
#pragma once

#include <atomic>
#include <cstddef>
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

}  // namespace quorin
