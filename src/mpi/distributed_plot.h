// The picture of --plot in quorin-mpi: rank 0 assembles quorin's picture
// (report/plot_picture.h) from a dozen panels and a few names, which the
// ranks make from what they hold, so that no rank needs the whole results.
// A component held whole on one rank gets its panel there, by quorin's own
// plotPanelOf; a component solved on all ranks gets it from the steps here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/comm/ranks.h"
#include "mpi/large/large_components.h"
#include "mpi/spread/distributed_flow.h"
#include "report/plot_picture.h"

namespace quorin::mpi {

// A panel as bytes, to travel to rank 0, and back.
std::string packPanel(const PlotPanel& panel);
PlotPanel unpackPanel(const std::string& bytes);

// A component's arcs as the solver holds them, in its order.
struct ArcList {
  std::vector<int> tail;
  std::vector<int> head;
  std::vector<double> value;
};

// Collective.  The solver arcs of component `number` (arcComponent[e] is
// the component of this rank's arc e), all on rank 0 in the solver's order;
// empty elsewhere.
ArcList gatherComponentArcs(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& arcComponent,
                            int number);

// Collective.  The panel of a component solved on all ranks, on rank 0
// (empty elsewhere).  One that lists every row is gathered to rank 0 whole,
// with `arcs` (rank 0's, from gatherComponentArcs; empty: no graph), and
// drawn by plotPanelOf.  A larger one never is: each rank offers its own top
// and bottom rows, rank 0 keeps the ends of all, and the histogram and the
// ranks of the listed rows are counts summed over the ranks.
PlotPanel largePanel(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& component,
                     const ArcList& arcs);

// Collective.  The alternatives compared with none (vertices outside every
// component, or alone in theirs: size[k] < 2 for component k), counted and
// the first ones named on rank 0's picture.
void addIsolated(const Ranks& ranks, const DistributedFlow& flow, const std::vector<std::int64_t>& size,
                 PlotPicture& picture);

}  // namespace quorin::mpi
