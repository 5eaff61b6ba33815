// The flow of a connected component integrated along a spanning tree whose
// arcs lie on all ranks, as one process integrates along its breadth-first
// tree: potentials that reproduce every tree arc's value.  On a component
// that is a tree they are the least-squares potentials, with every digit:
// a solve for the whole potential keeps only about six on long chains (the
// Laplacian's condition grows with the square of their length).
//
// The tree grows by hooking (Shiloach and Vishkin, conditional hooking only):
// every rooted tree is a star when a round starts; across each arc joining
// two of them the larger root proposes to hook onto the smaller one through
// that arc, and each root takes the smallest proposal (smallest target, then
// smallest arc).  Roots only hook onto smaller roots, so no cycle forms, and
// each hook joins two trees by one arc: the hooking arcs make a spanning
// tree.  Pointer jumping with accumulated sums then makes every tree a star
// again, each vertex holding its potential relative to its root.  The tree
// and the potentials depend only on the numbers of the rows and arcs, not on
// how the ranks hold them.
#pragma once

#include <cstdint>
#include <vector>

#include "mpi/comm/ranks.h"

namespace quorin::mpi {

// This rank's arcs of a component: rows of their ends (the component's
// rows, in blocks by rank), each arc's number (the same at any rank count)
// and value.  Loops (head == tail) are passed over.
struct RowArcs {
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<std::int64_t> numbers;
  std::vector<double> values;
};

struct TreeIntegration {
  // By row of this rank: the potential, row 0 (the root) at 0, with
  // potential(head) - potential(tail) equal to the value on tree arcs up to
  // rounding.
  std::vector<double> potentials;
  // By entry of RowArcs: whether the arc is on the tree.
  std::vector<char> onTree;
  // The same on every rank: hooking rounds, and pointer-jumping steps.
  int rounds = 0;
  int jumps = 0;
};

// Collective.  The component of `rows` rows, this rank holding
// [first, first + count); its arcs join them all.
TreeIntegration integrateAlongSpanningTree(const Ranks& ranks, std::int64_t first, std::size_t count,
                                           const RowArcs& arcs);

}  // namespace quorin::mpi
