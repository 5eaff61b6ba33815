/*
 * Gathers, for chosen components of a solved flow, the arcs that a picture will draw. Each wanted
 * position in the results leads to a component id, whose arcs are copied out of the flow into
 * parallel arrays and then cut down to the arc limit by residual. The flow must already hold its
 * potentials, since the residuals are measured against them.
 */
#include "solve/result_arcs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "flow.h"

namespace quorin {
namespace {

// Ends stay numbered over the whole flow, not within the component, because they index the full
// potential vector from getX.
ResultArcs arcsOf(const Flow& flow, int component, std::size_t maxArcs) {
  const std::vector<int>& arcs = flow.componentArcs(component);
  const std::vector<double>& df = flow.getdf();
  std::vector<int> tail;
  std::vector<int> head;
  std::vector<double> value;
  tail.reserve(arcs.size());
  head.reserve(arcs.size());
  value.reserve(arcs.size());
  for (const int e : arcs) {
    tail.push_back(flow.tail(e));
    head.push_back(flow.head(e));
    value.push_back(df[e]);
  }
  return pickArcs(tail, head, value, flow.getX(), maxArcs);
}

}  // namespace

ResultArcs pickArcs(const std::vector<int>& tail, const std::vector<int>& head, const std::vector<double>& value,
                    const std::vector<double>& potential, std::size_t maxArcs) {
  using ScoredArc = std::pair<double, std::size_t>;  // |residual|, arc
  ResultArcs result;
  result.total = value.size();
  // A NaN value leaves the maximum unchanged, since std::max keeps its first argument when the
  // comparison is false.
  for (const double v : value) result.largestValue = std::max(result.largestValue, std::fabs(v));
  std::vector<std::size_t> chosen;
  if (value.size() <= maxArcs) {
    chosen.resize(value.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) chosen[k] = k;
  } else {
    // A bounded heap keeps memory at maxArcs entries however many arcs there are.
    std::priority_queue<ScoredArc, std::vector<ScoredArc>, std::greater<>> kept;
    for (std::size_t k = 0; k < value.size(); ++k) {
      const auto at = [&](int v) { return potential[static_cast<std::size_t>(v)]; };
      const double residual = std::fabs(value[k] - (at(head[k]) - at(tail[k])));
      if (kept.size() < maxArcs) {
        kept.emplace(residual, k);
      } else if (residual > kept.top().first) {
        kept.pop();
        kept.emplace(residual, k);
      }
    }
    chosen.reserve(kept.size());
    for (; !kept.empty(); kept.pop()) chosen.push_back(kept.top().second);
    // The heap empties by rising residual, so sorting the indices restores arc order.
    std::sort(chosen.begin(), chosen.end());
  }
  for (const std::size_t k : chosen) {
    result.tail.push_back(tail[k]);
    result.head.push_back(head[k]);
    result.value.push_back(value[k]);
  }
  return result;
}

std::vector<ResultArcs> collectArcs(const Flow& flow, const Results& results,
                                    const std::vector<std::size_t>& wanted,
                                    std::size_t maxVertices, std::size_t maxArcs) {
  std::vector<ResultArcs> all(results.components.size());
  for (const std::size_t k : wanted) {
    // The checked access throws for a position outside the results, before the unchecked all[k] is
    // reached.
    const ComponentResult& component = results.components.at(k);
    // A component over the vertex limit keeps its default entry, so its total reads 0 even though
    // it has arcs.
    if (component.vertices.size() <= maxVertices) all[k] = arcsOf(flow, component.id, maxArcs);
  }
  return all;
}

}  // namespace quorin
