#include "graph/repeated_name.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "parallel.h"

namespace quorin {
namespace {

// FNV-1a, its bits then mixed (the finaliser of MurmurHash3) so that both
// the top bits (the bucket) and the low ones (the table slot) spread.
std::uint64_t spreadNameHash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

constexpr std::size_t kNameBlock = std::size_t{1} << 16;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first repeat among entries (low hash half << 32 | position), given in
// position order: the table holds the upper word of each entry and its
// position + 1, so names are compared only when those words agree.
std::pair<std::size_t, std::size_t> firstRepeatIn(const NameList& names, const std::uint64_t* entries,
                                                  std::size_t count) {
  std::size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  const std::size_t mask = capacity - 1;
  std::vector<std::uint64_t> slots(capacity, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t tag = entries[k] >> 32;
    const std::size_t j = static_cast<std::size_t>(entries[k] & 0xffffffffu);
    for (std::size_t at = static_cast<std::size_t>(tag) & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots[at];
      if (slot == 0) {
        slots[at] = tag << 32 | (j + 1);
        break;
      }
      const std::size_t first = static_cast<std::size_t>(slot & 0xffffffffu) - 1;
      if (slot >> 32 == tag && names[first] == names[j]) return {first, j};
    }
  }
  return {kNone, kNone};
}

}  // namespace

int repeatedNameBuckets(std::size_t count) {
  int bits = 0;
  while (bits < 12 && (count >> bits) > (std::size_t{1} << 15)) ++bits;
  return bits;
}

// Names are scattered by bucket, in position order within each, with counts
// per block of names and bucket; every bucket is then searched on its own.
// Equal names share a bucket, so the earliest repeat of all buckets is the
// list's first.
std::optional<std::pair<std::size_t, std::size_t>> firstRepeatedName(const NameList& names, int bucketBits) {
  const std::size_t n = names.size();
  const std::size_t buckets = std::size_t{1} << bucketBits;
  const int shift = 64 - bucketBits;
  const auto bucketOf = [&](std::uint64_t h) {
    return bucketBits == 0 ? std::size_t{0} : static_cast<std::size_t>(h >> shift);
  };
  const std::size_t blocks = (n + kNameBlock - 1) / kNameBlock;
  std::vector<std::size_t> next(blocks * buckets, 0);  // per block and bucket
  forEachBlock(n, kNameBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
    std::size_t* counts = next.data() + block * buckets;
    for (std::size_t j = begin; j < end; ++j) ++counts[bucketOf(spreadNameHash(names[j]))];
  });
  std::vector<std::size_t> start(buckets + 1, 0);
  std::size_t filled = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    start[b] = filled;
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::size_t count = next[block * buckets + b];
      next[block * buckets + b] = filled;
      filled += count;
    }
  }
  start[buckets] = filled;
  std::vector<std::uint64_t> entries(n);
  forEachBlock(n, kNameBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
    std::size_t* at = next.data() + block * buckets;
    for (std::size_t j = begin; j < end; ++j) {
      const std::uint64_t h = spreadNameHash(names[j]);
      entries[at[bucketOf(h)]++] = (h & 0xffffffffu) << 32 | j;
    }
  });
  std::vector<std::pair<std::size_t, std::size_t>> found(buckets);
  forEachBlock(buckets, 1, [&](std::size_t b, std::size_t, std::size_t) {
    found[b] = firstRepeatIn(names, entries.data() + start[b], start[b + 1] - start[b]);
  });
  std::pair<std::size_t, std::size_t> first{kNone, kNone};
  for (const auto& repeat : found)
    if (repeat.second < first.second) first = repeat;
  if (first.second == kNone) return std::nullopt;
  return first;
}

}  // namespace quorin
