// How the statistics of a solved component (statistics.h) combine what
// each part of the work finds: the algorithms are written once against this
// table of operations, and each way of holding the data supplies it.  A pass
// over the items of this process is cut into pieces; `pass` forms a piece's
// partials in item order, and the policy combines the partials in a fixed
// order, and across processes where there are several.  The order never
// depends on timing or on the number of threads, so the sums come out the
// same, bit for bit, from run to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorin {

class Reduction {
 public:
  // Adds the items [begin, end) to partial[0, width), in item order; the
  // partials hold the start of the reduction when the piece begins.
  using Pass = std::function<void(std::size_t begin, std::size_t end, double* partial)>;

  virtual ~Reduction() = default;

  // totals[j]: 0 plus the pieces' partial[j] (each started at 0), the
  // pieces in order.
  virtual void sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const = 0;
  // totals[j]: the largest (smallest) of `start` and the pieces' partial[j],
  // each started at `start`.
  virtual void max(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const = 0;
  virtual void min(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const = 0;
  // A count held here, summed over every process.
  virtual std::int64_t total(std::int64_t mine) const = 0;
};

// The one-process policy: pieces of `blockSize` items, formed side by side
// on the threads and combined in block order; a block size of 0 makes the
// whole pass one piece, formed in order on the calling thread.
class BlockReduction : public Reduction {
 public:
  explicit BlockReduction(std::size_t blockSize) : blockSize_(blockSize) {}

  void sum(std::size_t items, std::size_t width, const Pass& pass, double* totals) const override;
  void max(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override;
  void min(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals) const override;
  std::int64_t total(std::int64_t mine) const override { return mine; }

 private:
  template <typename Combine>
  void combine(std::size_t items, std::size_t width, const Pass& pass, double start, double* totals,
               Combine merge) const;

  std::size_t blockSize_;
};

// One piece, in order: how quorin forms the sums of sigma and the weights.
inline const BlockReduction& inOrder() {
  static const BlockReduction whole(0);
  return whole;
}

}  // namespace quorin
