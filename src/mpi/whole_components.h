// The components a rank solves whole, by quorin's own Flow and solvers:
// each made of the component alone, so that the solver sees the same
// system as in a whole flow, and printed with the whole flow's numbers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mpi/component_plan.h"
#include "mpi/distributed_results.h"
#include "mpi/spread/distributed_flow.h"
#include "report/plot_picture.h"
#include "run/options.h"

namespace quorin::mpi {

// What a solved component leaves for the report and the results.
struct Solved {
  int number = 0;
  std::string potentials;  // its block of the potential table
  std::string weights;     // its block of the weight table (with -w)
  std::optional<std::string> rangeProblem;
  bool converged = true;   // every solve of it converged
  ComponentOutput output;  // with -o
  std::optional<PlotPanel> panel;  // with --plot, when the picture draws it
};

// What the run asks of each component solved whole.
struct WholeSettings {
  const Options* options = nullptr;
  std::pair<double, double> range{0.0, 0.0};  // in force for the report
  bool report = true;
  bool results = false;
  bool names = false;  // the results need the vertices' names
  const std::vector<char>* drawn = nullptr;  // with --plot: by component number, whether the picture draws it
};

// Solves this rank's components; returns them ascending.
std::vector<Solved> solveComponents(std::vector<OwnedComponent> owned, const DistributedFlow& flow,
                                    const WholeSettings& run);

}  // namespace quorin::mpi
