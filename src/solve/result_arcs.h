// The arcs of the smaller components of a run, for its picture.  Kept apart
// from Results: only the picture needs them, and a run without one should
// not hold a second copy of its arcs.
#pragma once

#include <cstddef>
#include <vector>

#include "solve/results.h"

namespace quorin {

class Flow;

// The arcs of one component as the solver saw them (after aggregation,
// logarithm and normalisation): arc k runs from tail[k] to head[k] (vertex
// indices) with value[k]; the potentials explain it by X(head) - X(tail).
struct ResultArcs {
  std::vector<int> tail;
  std::vector<int> head;
  std::vector<double> value;
  std::size_t total = 0;      // arcs of the component, kept or not
  double largestValue = 0.0;  // the largest |value| of all of them
};

// The arcs of one component as a picture takes them, from all of them in
// the solver's order (arc k from tail[k] to head[k] with value[k]; vertex v's
// potential is potential[v]): every arc, or when there are more than
// `maxArcs`, the `maxArcs` that the potentials explain worst (the later arc
// of equal residuals dropped first), in arc order.  `total` and
// `largestValue` are those of all the arcs.
ResultArcs pickArcs(const std::vector<int>& tail, const std::vector<int>& head, const std::vector<double>& value,
                    const std::vector<double>& potential, std::size_t maxArcs);

// One entry per component of `results`, in its order, filled for the
// components at the positions `wanted` only (a picture draws a few of
// possibly millions).  A component of more than `maxVertices` vertices gets
// an empty entry; of a component with more than `maxArcs` arcs, the
// `maxArcs` arcs that the potentials explain worst are kept.  Kept arcs stay
// in arc order.
std::vector<ResultArcs> collectArcs(const Flow& flow, const Results& results,
                                    const std::vector<std::size_t>& wanted,
                                    std::size_t maxVertices, std::size_t maxArcs);

}  // namespace quorin
