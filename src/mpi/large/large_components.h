// Components above the gather limit, solved on all ranks without gathering
// them: each rank holds the rows of its own vertices of the component (the
// vertices numbered in order, so each rank's rows are consecutive) and its
// own arcs.  A component that is a tree is integrated along itself
// (spanning_tree.h); any other has its grounded Laplacian assembled from the
// arcs at the owners of their ends and solved by hypre.  Potentials, weights
// and the inconsistency index stay by vertex on the vertex's rank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mpi/spread/distributed_flow.h"
#include "mpi/large/component_output.h"
#include "mpi/comm/ranks.h"
#include "solve/laplace_solver.h"
#include "solve/results.h"
#include "solve/standard_errors.h"

namespace quorin::mpi {

// This rank's part of one large component.
struct LargeComponent {
  int number = 0;
  std::int64_t size = 0;       // vertices of the whole component
  std::int64_t firstRow = 0;   // vertices of the component on earlier ranks
  std::vector<int> vertices;   // this rank's, ascending (the flow's numbers)
  // Filled by solveLargeComponents; by entry of `vertices`.
  std::vector<double> potentials;  // zero mean over the whole component
  std::vector<double> weights;
  // The same on every rank.
  double lo = 0.0;             // smallest and largest potential
  double hi = 0.0;
  double inconsistency = 0.0;  // componentAngle's index (solve/statistics.h)
  double angle = 0.0;          // the same in full
  std::int64_t arcs = 0;       // the solver's arcs of the component, loops included
  // spanningTree when no arc lies off the tree (nothing was solved), else external.
  LaplaceMethod method = LaplaceMethod::external;
  int iterations = 0;
  double residual = 0.0;
  SolveStatus status = SolveStatus::converged;  // the verdict of its solve
  std::string message;                          // empty when it converged
  // With standard errors asked (se empty otherwise): by entry of
  // `vertices`, the standard error of the potential, NaN where undefined;
  // and, the same on every rank, sigma (NaN for a tree), how the diagonal
  // of L^+ was found (estimated, or undefined without sigma), the probes
  // used and the accuracy reached (1.96 estimated standard deviations,
  // relative, at the worst vertex).
  bool seAsked = false;  // standard errors were asked (se empty on a rank without vertices of it)
  std::vector<double> se;
  double sigma = 0.0;
  StandardErrorMethod seMethod = StandardErrorMethod::undefined;
  int probes = 0;
  double accuracy = 0.0;
};

// Collective.  The components k with large[k] set, ascending, each with
// this rank's vertices of it.
std::vector<LargeComponent> splitLargeComponents(const Ranks& ranks, const DistributedFlow& flow,
                                                 const std::vector<char>& large);

// Collective.  Solves the components; arcComponent[e] is the component of
// this rank's solver arc e.  The flow's values are divided by solveScale's
// power of two (solve/statistics.h).  With `errors`, the standard errors
// too: residualSigma's sigma, the diagonal of L^+ estimated with those
// settings.
void solveLargeComponents(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& arcComponent,
                          std::vector<LargeComponent>& components,
                          const StandardErrorSettings* errors = nullptr);

// Collective.  Rank 0 writes the component's block of the potential table
// (or of the weight table) as quorin writes it, each rank's slice in turn;
// with `errors` (--se) the potential table carries the standard errors.
// Sorting by label or value runs across the ranks (a sample sort).
void writeLargeTable(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& component,
                     bool weights, bool sort, std::pair<double, double> range,
                     bool errors = false);

// Collective.  The component's results, whole on rank 0 (empty elsewhere),
// with its vertices' names when `names` is set and its standard errors with
// `errors`: for a component small enough to be held whole (the picture's
// that list every row).
ComponentOutput gatherLargeOutput(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& component,
                                  const std::optional<std::pair<double, double>>& range, bool names, bool errors = false);

// Collective.  This rank's part of the component's results for -o: its
// numbers (with its standard errors when they were asked for) move out of
// `component`; the ranks within the component are found across the ranks.
// `range` is the one the results report.
LargeOutput largeOutput(const Ranks& ranks, LargeComponent&& component,
                        const std::optional<std::pair<double, double>>& range);

}  // namespace quorin::mpi
