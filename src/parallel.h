// Work shared among threads in blocks of a fixed size.  The blocks depend
// only on the amount of work, never on the number of threads, so a sum
// formed per block and then over the blocks in order comes out the same,
// bit for bit, whatever the number of threads and from run to run.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <thread>
#include <utility>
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

// Whether holds(k - 1, k) is true for every k in [1, count), checked in
// blocks on the threads, each block stopping at its first failure.
template <typename Holds>
bool everyNeighbourPair(std::size_t count, Holds holds) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<char> held((count + kBlock - 1) / kBlock, 1);
  forEachBlock(count, kBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin == 0 ? 1 : begin; k < end; ++k) {
      if (holds(k - 1, k)) continue;
      held[block] = 0;
      return;
    }
  });
  return std::find(held.begin(), held.end(), 0) == held.end();
}

namespace detail {

// How many of the first `taken` items of the merge of a[0, aSize) and
// b[0, bSize) come from a; a's item goes first between equivalent items.
template <typename T, typename Less>
std::size_t itemsFromFirst(const T* a, std::size_t aSize, const T* b, std::size_t bSize,
                           std::size_t taken, Less& less) {
  std::size_t lo = taken > bSize ? taken - bSize : 0;
  std::size_t hi = taken < aSize ? taken : aSize;
  while (lo < hi) {
    const std::size_t i = lo + (hi - lo) / 2;
    if (!less(b[taken - i - 1], a[i])) lo = i + 1;  // a[i] precedes b[taken - i - 1]
    else hi = i;
  }
  return lo;
}

}  // namespace detail

// Sorts `items` by `less` on the threads: runs of a fixed length are sorted
// side by side, then merged pairwise, each merge cut into pieces of a fixed
// length at the points where the merged order puts them.  With a strict
// total order (no two items equivalent) the result is the one order there
// is, whatever the threads; holds one more array of the items' size.
template <typename T, typename Less>
void parallelSort(std::vector<T>& items, Less less) {
  constexpr std::size_t kRun = std::size_t{1} << 15;
  const std::size_t count = items.size();
  forEachBlock(count, kRun, [&](std::size_t, std::size_t begin, std::size_t end) {
    // Merge sort: as few comparisons as any, and no bad pivots on the
    // patterned orders lists of names often come in.
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(begin),
                     items.begin() + static_cast<std::ptrdiff_t>(end), less);
  });
  if (count <= kRun) return;
  std::vector<T> other(count);
  T* from = items.data();
  T* to = other.data();
  for (std::size_t width = kRun; width < count; width *= 2) {
    // Output pieces of kRun items; a piece never spans two merges, as the
    // merges' widths are multiples of kRun.
    forEachBlock(count, kRun, [&](std::size_t, std::size_t begin, std::size_t end) {
      const std::size_t first = begin / (2 * width) * (2 * width);
      const std::size_t middle = std::min(first + width, count);
      const std::size_t last = std::min(first + 2 * width, count);
      const T* a = from + first;
      const T* b = from + middle;
      const std::size_t aSize = middle - first;
      const std::size_t bSize = last - middle;
      const std::size_t i = detail::itemsFromFirst(a, aSize, b, bSize, begin - first, less);
      const std::size_t iEnd = detail::itemsFromFirst(a, aSize, b, bSize, end - first, less);
      std::merge(a + i, a + iEnd, b + (begin - first - i), b + (end - first - iEnd), to + begin, less);
    });
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + count, items.data());
}

// Text built straight in one buffer: room(n) makes sure n more bytes fit and
// returns where they go; done(end) keeps the bytes written up to `end`.
class TextBuffer {
 public:
  char* room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) grow(size_ + bytes);
    return data_.get() + size_;
  }
  void done(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void clear() { size_ = 0; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 4096 ? 4096 : 2 * capacity_;
    if (capacity < needed) capacity = needed;
    auto data = std::make_unique<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Writes the text of items [0, count) to out, in order: append(text, i)
// adds the text of item i to the TextBuffer `text`.  Blocks of `blockSize`
// items are formatted on the threads, a few blocks per thread in each round,
// and each round is written in block order, so the text is the one a single
// thread would write, and only one round's text is held at a time.
template <typename Stream, typename Append>
void writeInBlocks(Stream& out, std::size_t count, std::size_t blockSize, Append append) {
  const std::size_t blocks = (count + blockSize - 1) / blockSize;
  const std::size_t round = 4 * static_cast<std::size_t>(threadCount());
  std::vector<TextBuffer> texts(blocks < round ? blocks : round);
  for (std::size_t first = 0; first < blocks; first += round) {
    const std::size_t offset = first * blockSize;
    const std::size_t items = count - offset < round * blockSize ? count - offset : round * blockSize;
    forEachBlock(items, blockSize, [&](std::size_t block, std::size_t begin, std::size_t end) {
      TextBuffer& text = texts[block];
      text.clear();
      for (std::size_t i = offset + begin; i < offset + end; ++i) append(text, i);
    });
    for (std::size_t block = 0; block * blockSize < items; ++block)
      out.write(texts[block].data(), static_cast<std::streamsize>(texts[block].size()));
  }
}

}  // namespace quorin
