// The results of one run: what every results writer reads (CSV, TSV, JSON,
// pictures).  A plain value, filled once by collectResults after the
// potentials are solved and the range is set; writers never see a Flow.
//
// Contract:
// - Vertex indices are 0-based, as in the flow file and the report; component
//   ids are 1-based, as in the report ("Comp_1").
// - Every per-vertex vector of a ComponentResult is parallel to `vertices`
//   (entry k belongs to vertex vertices[k]), except that `scaled` is empty
//   when no range is in force and `se` is empty when standard errors were
//   not computed.
// - Numbers are the solver's doubles, unrounded; a NaN means "undefined"
//   (e.g. the inconsistency of a component whose potentials are all equal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "solver_facts.h"

namespace quorin {

class Flow;
enum class StandardErrorMethod;  // solve/standard_errors.h

// The settings in force for the run, after the command line has overridden
// the flow file.
struct ResultSettings {
  std::string aggregation;                          // "sum", "average" or "undef"
  double base = 2.0;                                // of the weights (and of -l)
  std::optional<double> flownorm;                   // when one was applied (> 0)
  std::optional<std::pair<double, double>> range;   // when scaled values exist
  bool logflow = false;                             // -l: logarithms of the flow
};

// Critical values of the inconsistency index, in degrees, known for
// components of 4 to 15 vertices.
struct CriticalValues {
  double at5 = 0.0;   // 5% quantile
  double at10 = 0.0;  // 10% quantile
};

struct ComponentResult {
  int id = 0;                      // 1-based component number
  std::vector<int> vertices;       // vertex indices, ascending
  std::vector<double> potentials;  // least-squares potentials, zero mean
  std::vector<double> scaled;      // potentials mapped onto the range; empty without one
  std::vector<double> weights;     // base^potential, summing to 1 in the component
  std::vector<int> ranks;          // 1 = highest potential; ties share the smallest rank; 0 = none (NaN)
  std::vector<double> se;          // standard errors; empty when not computed, NaN where undefined
  std::optional<double> sigma;     // residual standard deviation, when computed and defined
  // How the standard errors were found, when they were: "dense",
  // "selected-inversion" (both exact) or "estimate"; empty otherwise.
  std::string seMethod;
  // "estimate" only: each standard error lies within this relative error of
  // the exact one at 95% confidence; found from `seProbes` random probes.
  std::optional<double> seAccuracy;
  int seProbes = 0;
  double inconsistencyDeg = 0.0;   // inconsistency index in degrees, in full
  double inconsistencyIndex = 0.0; // the same rounded to 0.01, as the report prints it
  std::optional<CriticalValues> critical;  // for 4..15 vertices only
  std::size_t arcs = 0;            // arcs after aggregation
  SolverFacts solver;
};

struct Results {
  std::string flowName;
  std::vector<std::string> names;           // by vertex index: every vertex of the flow
  ResultSettings settings;
  std::vector<ComponentResult> components;  // ascending id; components with potentials
  std::vector<int> isolated;                // vertex indices without a component, ascending
};

// Ranks of `values`: 1 for the largest; equal values share the smallest rank
// of their group ("1, 2, 2, 4"); NaN values get 0.
std::vector<int> rankDescending(const std::vector<double>& values);

// The numbering of rankDescending over `count` values sorted descending,
// value(k) the k-th, which may be one part of a longer sorted list: each
// gets 1 + the place of the first of its run of equal values, places
// counted from `earlier` (the values before this part); `runStart` is the
// place where the run of the first value starts (before `earlier` when it
// began in an earlier part).  put(k, rank) takes each rank.
template <typename Value, typename Put>
void rankRuns(std::size_t count, Value value, std::int64_t earlier, std::int64_t runStart, Put put) {
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && value(k) != value(k - 1)) runStart = earlier + static_cast<std::int64_t>(k);
    put(k, static_cast<int>(runStart) + 1);
  }
}

// The bounds that `range` gives values from lo to hi: an infinite lower
// (upper) end keeps lo (hi).
std::pair<double, double> effectiveRange(std::pair<double, double> range, double lo, double hi);

// x mapped from [lo, hi] onto [a, b] as scaleToRange maps each value: lo to
// a and hi to b exactly, no step overflowing for finite arguments.
double rescaled(double x, double lo, double hi, double a, double b);

// The values mapped so that their smallest goes to range.first and their
// largest to range.second (an infinite end keeps that extreme; NaN values
// take no part and stay NaN).  When all values are equal they stay as they are.
// No step overflows for finite values and bounds (Xrange {-1e308, 1e308}).
std::vector<double> scaleToRange(const std::vector<double>& values, std::pair<double, double> range);
// The same for values whose smallest and largest, lo and hi, are those of a
// larger set (a component spread over several processes).
std::vector<double> scaleToRange(const std::vector<double>& values, std::pair<double, double> range, double lo,
                                 double hi);

// Critical values of the inconsistency index for a component of `size`
// vertices, where they are known.
std::optional<CriticalValues> criticalValues(std::size_t size);

// Gathers the results of a solved flow.  `logflow` is the one setting the flow
// does not keep.  Reads the range as set on the flow at the time of the call.
Results collectResults(const Flow& flow, bool logflow);

// The facts of a component's standard errors as results report them: sigma
// where it is defined, how the diagonal of L^+ was found, the probes, and the
// accuracy of an estimate.
void setErrorFacts(ComponentResult& component, double sigma, StandardErrorMethod method, int probes,
                   double accuracy);

// Fills the standard errors and sigma of every component of `results`,
// collected from the same solved flow: the flow's prepared arcs are the
// observations (see solve/standard_errors.h).
void addStandardErrors(const Flow& flow, Results& results);

}  // namespace quorin
