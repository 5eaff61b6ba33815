// Which components quorin-mpi's picture draws, and the picture gathered
// whole on rank 0 from the ranks that hold them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "mpi/component_plan.h"
#include "mpi/distributed_plot.h"
#include "mpi/spread/distributed_flow.h"
#include "mpi/whole_components.h"
#include "report/plot_picture.h"

namespace quorin::mpi {

// The components with potentials (those of two vertices or more), by
// number, and which of them the picture draws.
struct PictureChoice {
  std::vector<int> ids;              // ascending
  std::vector<std::size_t> drawn;    // positions in ids, ascending
  std::vector<char> isDrawn;         // by component number
  std::vector<std::pair<int, ArcList>> arcs;  // rank 0: the arcs of drawn components solved on all ranks
};

PictureChoice choosePicture(const Plan& plan);

// Collective.  The arcs a drawn component solved on all ranks needs for its
// graph, kept on rank 0 before the solver's arcs go.
void gatherDrawnArcs(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                     const std::vector<int>& labels, PictureChoice& choice);

// Collective.  The picture, whole on rank 0: each drawn component's panel
// comes from the rank that holds it whole (moved out of `solved`), or from
// all ranks.
PlotPicture gatherPicture(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                          const PictureChoice& choice, std::vector<Solved>& solved, const LargeList& large);

}  // namespace quorin::mpi
