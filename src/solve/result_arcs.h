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
