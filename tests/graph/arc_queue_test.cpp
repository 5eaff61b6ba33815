#include <cstddef>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "graph/arc_queue.h"

namespace quorin {
namespace {

// Random inserts and removals of the largest element, against an ordered
// set, on bounds that need one to four levels of words.
TEST(ArcQueue, YieldsTheLargestElementLikeAnOrderedSet) {
  std::mt19937 rng(5);
  for (const std::size_t bound : {1u, 63u, 64u, 65u, 4097u, 300000u}) {
    ArcQueue queue(bound);
    std::set<std::size_t> want;
    std::uniform_int_distribution<std::size_t> pick(0, bound - 1);
    for (int step = 0; step < 20000; ++step) {
      if (rng() % 3 != 0) {
        const std::size_t a = pick(rng);
        queue.insert(a);
        want.insert(a);
      } else if (!want.empty()) {
        const std::size_t largest = *want.rbegin();
        ASSERT_EQ(queue.largest(), largest) << "bound " << bound;
        queue.erase(largest);
        want.erase(largest);
      }
      ASSERT_EQ(queue.empty(), want.empty()) << "bound " << bound;
    }
    while (!want.empty()) {
      ASSERT_EQ(queue.largest(), *want.rbegin());
      queue.erase(queue.largest());
      want.erase(std::prev(want.end()));
    }
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace
}  // namespace quorin
