// A set of arc indices below a fixed bound that yields its largest element:
// a tree of bit words, each bit of a level telling whether the word below it
// holds any element.  Insert, erase and largest take one step per level
// (four levels cover 16 million arcs), without the comparisons of a heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin {

class ArcQueue {
 public:
  explicit ArcQueue(std::size_t bound) {
    std::size_t words = bound / 64 + 1;
    for (;;) {
      levels_.emplace_back(words, 0);
      if (words == 1) break;
      words = (words + 63) / 64;
    }
  }

  bool empty() const { return levels_.back()[0] == 0; }

  void insert(std::size_t a) {
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[a / 64];
      const bool wasEmpty = word == 0;
      word |= std::uint64_t{1} << (a % 64);
      if (!wasEmpty) return;
      a /= 64;
    }
  }

  void erase(std::size_t a) {
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[a / 64];
      word &= ~(std::uint64_t{1} << (a % 64));
      if (word != 0) return;
      a /= 64;
    }
  }

  // Requires a non-empty set.
  std::size_t largest() const {
    std::size_t at = 0;
    for (std::size_t l = levels_.size(); l-- > 0;) {
      at = at * 64 + static_cast<std::size_t>(63 - __builtin_clzll(levels_[l][at]));
    }
    return at;
  }

  void swap(ArcQueue& other) noexcept { levels_.swap(other.levels_); }

 private:
  std::vector<std::vector<std::uint64_t>> levels_;  // levels_[0] holds one bit per arc
};

}  // namespace quorin
