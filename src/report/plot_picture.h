// What a picture of a run shows, and nothing more: the few components it
// draws, each with its listed rows, its axis, its histogram or its graph.
// A plain value, small whatever the size of the flow (a dozen panels of at
// most a few dozen rows and a few thousand arcs), so that a program that
// never holds the whole results can still assemble it; plotSvg
// (report/plot_svg.h) draws it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "solve/result_arcs.h"
#include "solve/results.h"

namespace quorin {

struct PlotLimits {
  std::size_t components = 12;     // the largest this many components are drawn
  std::size_t graphVertices = 60;  // components up to this size show their graph
  std::size_t listed = 25;         // larger ones list their top and bottom this many
  std::size_t arcs = 2000;         // arcs drawn per component at most
  std::size_t isolatedNames = 10;  // alternatives compared with none, named at most
  std::size_t leftOutRuns = 40;    // runs of left-out component ids, named at most
};

inline constexpr PlotLimits kPlotLimits{};

inline constexpr int kPlotBins = 40;  // bars of a histogram

// One listed alternative.
struct PlotRow {
  std::string name;
  double potential = 0.0;  // NaN: undefined
  double se = 0.0;         // standard error; NaN where unknown
  int rank = 0;            // 1 = highest potential in the component; 0 = none
};

// One arc of a drawn graph, between two listed rows (indices into
// PlotPanel::top): the potentials explain it by
// potential(head) - potential(tail).
struct PlotArc {
  std::size_t tail = 0;
  std::size_t head = 0;
  double value = 0.0;
};

// One drawn component.
struct PlotPanel {
  int id = 0;                     // 1-based component number
  std::size_t vertices = 0;       // of the whole component
  std::size_t arcs = 0;           // after aggregation
  double inconsistencyDeg = 0.0;  // NaN: undefined
  bool withSe = false;            // standard errors were computed for the component
  // Only the top and bottom rows are listed (and a histogram of all
  // potentials drawn); otherwise `top` lists every row.
  bool large = false;
  std::vector<PlotRow> top;     // in rank order: higher potential first, then lower vertex
  std::vector<PlotRow> bottom;  // large only: the last rows, in rank order
  double axisLo = 0.0;          // the potential axis
  double axisHi = 1.0;
  std::vector<std::size_t> bins;  // large only: kPlotBins counts of all finite potentials on the axis
  // The comparison graph, drawn when `graph` is set.
  bool graph = false;
  std::vector<PlotArc> graphArcs;  // in the solver's arc order
  std::size_t graphTotal = 0;      // arcs of the component, drawn or not
  double largestValue = 0.0;       // the largest |value| of all of them
};

struct PlotPicture {
  std::string flowName;
  std::size_t componentCount = 0;  // components with potentials
  // Runs of ids of the components left out, ascending: the first
  // limits.leftOutRuns + 1 (one more says that more follow).
  std::vector<std::pair<int, int>> leftOut;
  std::size_t isolatedCount = 0;           // alternatives compared with none
  std::vector<std::string> isolatedNames;  // the first limits.isolatedNames of them
  std::vector<PlotPanel> panels;           // the drawn components, ascending id
};

// Positions of the components a picture draws among components of the
// given sizes: the largest `limits.components` (more vertices first, then
// the earlier position), ascending.
std::vector<std::size_t> plottedComponents(const std::vector<std::size_t>& sizes,
                                           const PlotLimits& limits = kPlotLimits);
// The same for the components of `results`.
std::vector<std::size_t> plottedComponents(const Results& results, const PlotLimits& limits = kPlotLimits);

// Runs of the ids that are not drawn; `ids` ascending, `drawn` positions in
// it, ascending.
std::vector<std::pair<int, int>> leftOutRuns(const std::vector<int>& ids, const std::vector<std::size_t>& drawn,
                                             const PlotLimits& limits = kPlotLimits);

// Whether a component of n vertices lists only its top and bottom rows.
bool listsEndsOnly(std::size_t n, const PlotLimits& limits = kPlotLimits);

// The rank order of rows: higher potential first, undefined ones last,
// then the lower vertex.
bool beforeInRank(double potentialA, int vertexA, double potentialB, int vertexB);

// The potential axis of a panel whose finite potentials run from lo to hi
// (lo > hi: none is finite): all of them and the error bars of the listed
// rows, with a margin.
std::pair<double, double> plotAxis(double lo, double hi, const PlotPanel& panel);

// Adds the finite `potentials` to the histogram `bins` (kPlotBins counts)
// of the axis from axisLo to axisHi.
void addToHistogram(std::vector<std::size_t>& bins, const std::vector<double>& potentials, double axisLo,
                    double axisHi);

// The panel of one component from its results.  `names` is by vertex index
// of `c.vertices`; `arcs` (null or empty: no graph) as collectArcs gives
// them.
PlotPanel plotPanelOf(const ComponentResult& c, const std::vector<std::string>& names, const ResultArcs* arcs,
                      const PlotLimits& limits = kPlotLimits);

// The whole picture of a run.  `arcs` is parallel to results.components
// (see collectArcs); a component whose entry is missing or empty is drawn
// without its graph.
PlotPicture plotPictureOf(const Results& results, const std::vector<ResultArcs>& arcs,
                          const PlotLimits& limits = kPlotLimits);

}  // namespace quorin
