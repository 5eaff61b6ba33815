/*
 * Picks the components to draw and brings their panels together on rank 0. The choice rests on the
 * plan alone, so ranks holding the same plan walk `choice.drawn` in the same order, and the
 * collective calls and the sends and receives pair up by that order. `choosePicture` runs first,
 * `gatherDrawnArcs` then adds arcs to the choice on rank 0, and `gatherPicture` reads both.
 */
#include "mpi/spread_picture.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mpi/comm/exchange.h"

namespace quorin::mpi {

PictureChoice choosePicture(const Plan& plan) {
  PictureChoice choice;
  std::vector<std::size_t> sizes;
  for (int k = 1; k <= plan.count(); ++k) {
    const std::int64_t n = plan.size[static_cast<std::size_t>(k)];
    // Skipped components leave ids and sizes in step: sizes 5, 1, 3 give ids {1, 3}, so position 1
    // means component 3.
    if (n < 2) continue;
    choice.ids.push_back(k);
    sizes.push_back(static_cast<std::size_t>(n));
  }
  choice.drawn = plottedComponents(sizes);
  choice.isDrawn.assign(static_cast<std::size_t>(plan.count()) + 1, 0);
  for (const std::size_t p : choice.drawn) choice.isDrawn[static_cast<std::size_t>(choice.ids[p])] = 1;
  return choice;
}

void gatherDrawnArcs(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                     const std::vector<int>& labels, PictureChoice& choice) {
  for (const std::size_t p : choice.drawn) {
    const int k = choice.ids[p];
    // The test reads only the plan, so all ranks skip the same components and none enters the
    // gathering alone.
    if (!plan.large(k) || plan.size[static_cast<std::size_t>(k)] > static_cast<std::int64_t>(kPlotLimits.graphVertices))
      continue;
    ArcList arcs = gatherComponentArcs(ranks, flow, labels, k);
    if (ranks.leader()) choice.arcs.emplace_back(k, std::move(arcs));
  }
}

PlotPicture gatherPicture(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                          const PictureChoice& choice, std::vector<Solved>& solved, const LargeList& large) {
  PlotPicture picture;
  if (ranks.leader()) {
    picture.flowName = flow.name;
    picture.componentCount = choice.ids.size();
    picture.leftOut = leftOutRuns(choice.ids, choice.drawn);
  }
  addIsolated(ranks, flow, plan.size, picture);
  static const ArcList kNoArcs;
  for (const std::size_t p : choice.drawn) {
    const int k = choice.ids[p];
    if (plan.large(k)) {
      // Stays empty off rank 0 and for components above the graph limit.
      const ArcList* arcs = &kNoArcs;
      for (const auto& entry : choice.arcs)
        if (entry.first == k) arcs = &entry.second;
      PlotPanel panel = largePanel(ranks, flow, large.of(k), *arcs);
      if (ranks.leader()) picture.panels.push_back(std::move(panel));
      continue;
    }
    const int owner = plan.owner[static_cast<std::size_t>(k)];
    // The owner must hold k in `solved` with its panel made; the panel is moved from.
    if (owner == ranks.rank) {
      const auto mine = std::find_if(solved.begin(), solved.end(), [k](const Solved& c) { return c.number == k; });
      PlotPanel& panel = *mine->panel;
      if (ranks.leader())
        picture.panels.push_back(std::move(panel));
      else
        sendText(ranks, packPanel(panel), 0);
    } else if (ranks.leader()) {
      picture.panels.push_back(unpackPanel(receiveText(ranks, owner)));
    }
  }
  return picture;
}

}  // namespace quorin::mpi
