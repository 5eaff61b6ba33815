// The picture of a run: an SVG document with one panel per component.
//
// A panel lists the alternatives in rank order, each with its name and a dot
// at its potential on a shared horizontal axis (with a bar of +-1.96
// standard errors where they are known).  Beside the list, a component that
// is small enough shows its comparison graph: every arc is a curve between
// the rows of its two alternatives, its width the size of the arc's value,
// its colour how well the potentials explain it (the residual
// value - (X(head) - X(tail)) as a share of the component's largest value),
// dashed when the potentials order the pair against the arc.  A larger
// component lists its top and bottom alternatives only and adds a histogram
// of all its potentials on the same axis.
//
// Names are written as XML text: markup characters are escaped, and bytes
// that are not UTF-8 or characters XML does not allow become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "solve/result_arcs.h"
#include "solve/results.h"

namespace quorin {

struct PlotLimits {
  std::size_t components = 12;     // the largest this many components are drawn
  std::size_t graphVertices = 60;  // components up to this size show their graph
  std::size_t listed = 25;         // larger ones list their top and bottom this many
  std::size_t arcs = 2000;         // arcs drawn per component at most
};

inline constexpr PlotLimits kPlotLimits{};

// Positions in results.components of the components a picture draws: the
// largest `limits.components` (more vertices first, then the lower id), in
// id order.
std::vector<std::size_t> plottedComponents(const Results& results,
                                           const PlotLimits& limits = kPlotLimits);

// The whole SVG document.  `arcs` is parallel to results.components (see
// collectArcs); a component whose entry is empty is drawn without its graph.
std::string plotSvg(const Results& results, const std::vector<ResultArcs>& arcs,
                    const PlotLimits& limits = kPlotLimits);

}  // namespace quorin
