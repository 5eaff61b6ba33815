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

#include <string>
#include <vector>

#include "report/plot_picture.h"
#include "solve/result_arcs.h"
#include "solve/results.h"

namespace quorin {

// The whole SVG document of a picture; `limits` as the picture was made with.
std::string plotSvg(const PlotPicture& picture, const PlotLimits& limits = kPlotLimits);

// The picture of a run's results, drawn: plotSvg(plotPictureOf(...)).
std::string plotSvg(const Results& results, const std::vector<ResultArcs>& arcs,
                    const PlotLimits& limits = kPlotLimits);

}  // namespace quorin
