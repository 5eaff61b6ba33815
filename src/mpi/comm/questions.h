// Values of numbers held on other ranks, asked once and answered as often
// as needed.  Collective.
#pragma once

#include <cstdint>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/ranks.h"

namespace quorin::mpi {

// Items grouped by destination rank (a counting sort), for exchangeItems.
template <typename T>
struct Outgoing {
  std::vector<T> items;
  std::vector<int> counts;
};

template <typename T>
Outgoing<T> groupByRank(const Ranks& ranks, const std::vector<T>& items, const std::vector<int>& destination) {
  Outgoing<T> out;
  out.counts.assign(static_cast<std::size_t>(ranks.size), 0);
  for (const int d : destination) ++out.counts[static_cast<std::size_t>(d)];
  std::vector<int> at = offsetsOf(out.counts);
  out.items.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    out.items[static_cast<std::size_t>(at[static_cast<std::size_t>(destination[i])]++)] = items[i];
  return out;
}

// Questions about numbers (vertices, rows) held in blocks by the ranks, sent
// once to the ranks whose blocks hold them and answered there as often as
// needed.  `first` is this rank's first number.
class VertexQuestions {
 public:
  VertexQuestions(const Ranks& ranks, const Blocks& blocks, std::int64_t first, const std::vector<int>& vertices)
      : ranks_(ranks), first_(first) {
    std::vector<int> owner(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) owner[i] = blocks.owner(vertices[i]);
    Outgoing<int> asked = groupByRank(ranks, vertices, owner);
    // Where the answer to question i comes back: answers arrive grouped by
    // owner, in the order asked.
    std::vector<int> at = offsetsOf(asked.counts);
    place_.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
      place_[i] = at[static_cast<std::size_t>(owner[i])]++;
    askedCounts_ = asked.counts;
    questions_ = exchangeItems(ranks, asked.items, asked.counts, &receivedCounts_);
  }

  // Collective.  By question: valueOf(i) of the number, where i is its
  // place in the owner's block.
  template <typename T, typename ValueOf>
  std::vector<T> answer(ValueOf valueOf) const {
    std::vector<T> replies(questions_.size());
    for (std::size_t i = 0; i < questions_.size(); ++i)
      replies[i] = valueOf(static_cast<std::size_t>(questions_[i] - first_));
    const std::vector<T> answers = exchangeItems(ranks_, replies, receivedCounts_);
    std::vector<T> byQuestion(place_.size());
    for (std::size_t i = 0; i < place_.size(); ++i) byQuestion[i] = answers[static_cast<std::size_t>(place_[i])];
    return byQuestion;
  }

 private:
  const Ranks& ranks_;
  std::int64_t first_;
  std::vector<int> place_;
  std::vector<int> askedCounts_;
  std::vector<int> receivedCounts_;
  std::vector<int> questions_;
};

}  // namespace quorin::mpi
