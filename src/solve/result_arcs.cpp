#include "solve/result_arcs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "flow.h"

namespace quorin {
namespace {

using ScoredArc = std::pair<double, int>;  // |residual|, arc

// The `limit` arcs of `arcs` with the largest |residual|, in arc order.  A
// bounded heap keeps memory at `limit` entries however many arcs there are.
std::vector<int> worstExplained(const Flow& flow, const std::vector<int>& arcs,
                                std::size_t limit) {
  if (arcs.size() <= limit) return arcs;
  const std::vector<double>& x = flow.getX();
  const std::vector<double>& df = flow.getdf();
  std::priority_queue<ScoredArc, std::vector<ScoredArc>, std::greater<>> kept;
  for (const int e : arcs) {
    const double residual = std::fabs(df[e] - (x[flow.head(e)] - x[flow.tail(e)]));
    if (kept.size() < limit) {
      kept.emplace(residual, e);
    } else if (residual > kept.top().first) {
      kept.pop();
      kept.emplace(residual, e);
    }
  }
  std::vector<int> chosen;
  chosen.reserve(kept.size());
  for (; !kept.empty(); kept.pop()) chosen.push_back(kept.top().second);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

ResultArcs arcsOf(const Flow& flow, int component, std::size_t maxArcs) {
  const std::vector<int>& arcs = flow.componentArcs(component);
  const std::vector<double>& df = flow.getdf();
  ResultArcs result;
  result.total = arcs.size();
  for (const int e : arcs) result.largestValue = std::max(result.largestValue, std::fabs(df[e]));
  for (const int e : worstExplained(flow, arcs, maxArcs)) {
    result.tail.push_back(flow.tail(e));
    result.head.push_back(flow.head(e));
    result.value.push_back(df[e]);
  }
  return result;
}

}  // namespace

std::vector<ResultArcs> collectArcs(const Flow& flow, const Results& results,
                                    const std::vector<std::size_t>& wanted,
                                    std::size_t maxVertices, std::size_t maxArcs) {
  std::vector<ResultArcs> all(results.components.size());
  for (const std::size_t k : wanted) {
    const ComponentResult& component = results.components.at(k);
    if (component.vertices.size() <= maxVertices) all[k] = arcsOf(flow, component.id, maxArcs);
  }
  return all;
}

}  // namespace quorin
