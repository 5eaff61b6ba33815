// Which rank solves each component of a flow spread over the ranks, and the
// components gathered whole on the ranks that solve them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mpi/comm/ranks.h"
#include "mpi/large/large_components.h"
#include "mpi/spread/distributed_flow.h"

namespace quorin::mpi {

// Components of more than this many vertices are solved by hypre on all
// ranks; smaller ones whole, on one rank, by quorin's own solvers.
// QUORIN_MPI_GATHER_LIMIT overrides it.
int gatherLimit();

// Which rank solves each component: those above the gather limit are solved
// by all ranks, none holding them whole; the others go whole to one rank, in
// runs of consecutive numbers holding about the same number of vertices per
// rank.  A vertex with only loops is a component of its own, never large:
// quorin's solver reports it.
struct Plan {
  std::vector<int> owner;          // by component number; [0] unused; 0 for large ones
  std::vector<std::int64_t> size;  // vertices by component number
  std::int64_t limit = 0;
  bool large(int k) const {
    const std::int64_t n = size[static_cast<std::size_t>(k)];
    return n > limit && n >= 2;
  }
  int count() const { return static_cast<int>(owner.size()) - 1; }
};

// Collective.
Plan planComponents(const Ranks& ranks, const DistributedFlow& flow);

// By component number, whether it is solved on all ranks.
std::vector<char> largeFlags(const Plan& plan);

// A component gathered whole on the rank that solves it.
struct OwnedComponent {
  int number = 0;
  std::vector<int> vertices;  // ascending, the flow's numbers
  std::vector<std::string> names;
  std::vector<int> heads;  // the flow's numbers, in quorin's arc order
  std::vector<int> tails;
  std::vector<double> values;
};

// Collective.  The component of each of this rank's solver arcs.
std::vector<int> arcComponents(const Ranks& ranks, const DistributedFlow& flow);

// Collective.  Every component solved whole goes to its owner: its vertices
// with their names, and its arcs in quorin's order.  When no component is
// large, the flow's solver arcs and `labels` (their components) are freed
// before the arcs travel.  Returns this rank's components, ascending.
std::vector<OwnedComponent> gatherComponents(const Ranks& ranks, DistributedFlow& flow, const Plan& plan,
                                             std::vector<int>& labels);

// Collective.  Rank 0 receives the texts of the components in their order;
// `use` takes each other owner's consecutive texts at once, and rank 0's
// own one by one.  Every rank passes its own texts of the components solved
// whole, in ascending component order, and gets them back emptied; at each
// large component every rank calls `large` (collective) instead.
void inComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine,
                      const std::function<void(const std::string&)>& use, const std::function<void(int)>& large);

// inComponentOrder writing the texts to standard output.
void writeInComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine, const std::function<void(int)>& large);

// The large components, by number.
class LargeList {
 public:
  explicit LargeList(std::vector<LargeComponent> components) : components_(std::move(components)) {}
  const LargeComponent& of(int k) const;
  std::vector<LargeComponent>& all() { return components_; }
  const std::vector<LargeComponent>& all() const { return components_; }

 private:
  std::vector<LargeComponent> components_;
};

}  // namespace quorin::mpi
