/*
 * Reduces a range of items to `width` running totals by sum, maximum or minimum. The three public
 * methods differ only in start value and merge operation; `combine` does the work. It has the pass
 * accumulate each block into its own partials, then merges them in block order.
 */
#include "solve/reduction.h"

#include <algorithm>
#include <vector>

#include "parallel.h"

namespace quorin {

template <typename Combine>
void BlockReduction::combine(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals,
                             Combine merge) const {
  // `start` enters again with every partial, so it must be neutral or harmless when repeated: 0
  // for sums, any bound for max and min.
  std::fill(totals, totals + width, start);
  if (blockSize_ == 0) {
    std::vector<double> partial(width, start);
    pass(0, items, partial.data());
    for (std::size_t j = 0; j < width; ++j) totals[j] = merge(totals[j], partial[j]);
    return;
  }
  // Rounds up: 10 items in blocks of 4 give 3 blocks; no items give none, leaving `start`.
  const std::size_t blocks = (items + blockSize_ - 1) / blockSize_;
  std::vector<double> partials(blocks * width, start);
  forEachBlock(items, blockSize_, [&](std::size_t block, std::size_t begin, std::size_t end) {
    pass(begin, end, partials.data() + block * width);
  });
  // Merging in index order keeps a sum's rounding independent of which block finishes first.
  for (std::size_t block = 0; block < blocks; ++block)
    for (std::size_t j = 0; j < width; ++j) totals[j] = merge(totals[j], partials[block * width + j]);
}

void BlockReduction::sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const {
  combine(items, width, pass, 0.0, totals, [](double a, double b) { return a + b; });
}

void BlockReduction::max(std::size_t items, std::size_t width, const Pass& pass, double start,
                         double* totals) const {
  combine(items, width, pass, start, totals, [](double a, double b) { return std::max(a, b); });
}

void BlockReduction::min(std::size_t items, std::size_t width, const Pass& pass, double start,
                         double* totals) const {
  combine(items, width, pass, start, totals, [](double a, double b) { return std::min(a, b); });
}

}  // namespace quorin
