#include "mpi/large/spanning_tree.h"

#include <algorithm>
#include <cstddef>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/questions.h"

namespace quorin::mpi {
namespace {

// A row's place in its tree: its parent (itself at a root) and its
// potential less its parent's.
struct Link {
  int parent;
  double offset;
};

// A root's offer to hook onto a smaller root through an arc; `offset` is
// the potential of `root` less that of `target` along the arc.
struct Proposal {
  int root;
  int target;
  std::int64_t arc;
  double offset;
};

bool preferred(const Proposal& a, const Proposal& b) {
  return a.target != b.target ? a.target < b.target : a.arc < b.arc;
}

// The rooted trees over this rank's rows.
class Forest {
 public:
  Forest(const Ranks& ranks, std::int64_t first, std::size_t count)
      : ranks_(ranks), first_(first), blocks_(gatherBlocks(ranks, first, first + static_cast<std::int64_t>(count))) {
    links_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) links_.push_back({static_cast<int>(first) + static_cast<int>(i), 0.0});
  }

  const Blocks& blocks() const { return blocks_; }
  const Link& link(std::size_t i) const { return links_[i]; }

  // Collective.  Pointer jumping until every row's parent is a root, each
  // step adding the parent's offset to the row's: then every tree is a star
  // and every offset is relative to the root.  Returns the steps taken.
  int flatten() {
    for (int steps = 0;; ++steps) {
      std::vector<int> parents;
      parents.reserve(links_.size());
      for (const Link& l : links_) parents.push_back(l.parent);
      const VertexQuestions questions(ranks_, blocks_, first_, parents);
      const std::vector<Link> above = questions.answer<Link>([this](std::size_t i) { return links_[i]; });
      bool flat = true;
      for (std::size_t i = 0; i < links_.size(); ++i) {
        if (above[i].parent == links_[i].parent) continue;
        flat = false;
        links_[i] = {above[i].parent, links_[i].offset + above[i].offset};
      }
      if (everywhere(ranks_, flat)) return steps;
    }
  }

  // Collective.  One round of hooking over the arcs, whose ends' links
  // `ends` asks (head and tail of arc j at 2j and 2j + 1); marks the arcs
  // hooked through.  False when every arc joins two rows of one tree.
  bool hook(const VertexQuestions& ends, const RowArcs& arcs, std::vector<char>& onTree) {
    const std::vector<Link> at = ends.answer<Link>([this](std::size_t i) { return links_[i]; });
    std::vector<Proposal> offers;
    std::vector<std::size_t> offerArc;
    for (std::size_t j = 0; j < arcs.values.size(); ++j) {
      const Link& head = at[2 * j];
      const Link& tail = at[2 * j + 1];
      if (head.parent == tail.parent) continue;
      // potential(head) - potential(tail) = value along the arc.
      const double value = arcs.values[j];
      if (head.parent > tail.parent)
        offers.push_back({head.parent, tail.parent, arcs.numbers[j], -head.offset + value + tail.offset});
      else
        offers.push_back({tail.parent, head.parent, arcs.numbers[j], -tail.offset - value + head.offset});
      offerArc.push_back(j);
    }
    if (everywhere(ranks_, offers.empty())) return false;
    // This rank's best offer for each root, sent to the root's rank.
    std::vector<std::size_t> order(offers.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return offers[a].root != offers[b].root ? offers[a].root < offers[b].root : preferred(offers[a], offers[b]);
    });
    std::vector<Proposal> best;
    std::vector<std::size_t> bestArc;
    for (const std::size_t k : order) {
      if (!best.empty() && best.back().root == offers[k].root) continue;
      best.push_back(offers[k]);
      bestArc.push_back(offerArc[k]);
    }
    const std::vector<int> counts =
        countsByOwner(ranks_, best, [this](const Proposal& p) { return blocks_.owner(p.root); });
    std::vector<int> from;
    const std::vector<Proposal> received = exchangeItems(ranks_, best, counts, &from);
    // The best offer of all for each root here.
    std::vector<int> chosen(links_.size(), -1);
    for (std::size_t k = 0; k < received.size(); ++k) {
      int& c = chosen[static_cast<std::size_t>(received[k].root - first_)];
      if (c < 0 || preferred(received[k], received[static_cast<std::size_t>(c)])) c = static_cast<int>(k);
    }
    std::vector<char> accepted(received.size(), 0);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (chosen[i] < 0) continue;
      const Proposal& p = received[static_cast<std::size_t>(chosen[i])];
      links_[i] = {p.target, p.offset};
      accepted[static_cast<std::size_t>(chosen[i])] = 1;
    }
    const std::vector<char> answers = exchangeItems(ranks_, accepted, from);
    for (std::size_t k = 0; k < answers.size(); ++k)
      if (answers[k]) onTree[bestArc[k]] = 1;
    return true;
  }

 private:
  const Ranks& ranks_;
  std::int64_t first_;
  Blocks blocks_;
  std::vector<Link> links_;
};

}  // namespace

TreeIntegration integrateAlongSpanningTree(const Ranks& ranks, std::int64_t first, std::size_t count,
                                           const RowArcs& arcs) {
  Forest forest(ranks, first, count);
  std::vector<int> ends;
  ends.reserve(2 * arcs.heads.size());
  for (std::size_t j = 0; j < arcs.heads.size(); ++j) {
    ends.push_back(arcs.heads[j]);
    ends.push_back(arcs.tails[j]);
  }
  const VertexQuestions questions(ranks, forest.blocks(), first, ends);
  TreeIntegration result;
  result.onTree.assign(arcs.heads.size(), 0);
  while (forest.hook(questions, arcs, result.onTree)) {
    ++result.rounds;
    result.jumps += forest.flatten();
  }
  // Every tree is a star now, and the arcs join one tree, rooted at row 0.
  result.potentials.reserve(count);
  for (std::size_t i = 0; i < count; ++i) result.potentials.push_back(forest.link(i).offset);
  return result;
}

}  // namespace quorin::mpi
