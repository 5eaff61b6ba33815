#include "mpi/whole_components.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "flow.h"
#include "mpi/comm/capture.h"
#include "report/plot_svg.h"
#include "report/potential_errors.h"
#include "solve/result_arcs.h"
#include "solve/results.h"

namespace quorin::mpi {
namespace {

// The panel of a component solved whole here, by plotPanelOf; `sub`
// holds the component alone, `results` are its results.
PlotPanel panelOf(const Flow& sub, const Results& results, int number) {
  const std::vector<ResultArcs> arcs = collectArcs(sub, results, {0}, kPlotLimits.graphVertices, kPlotLimits.arcs);
  PlotPanel panel = plotPanelOf(results.components.at(0), results.names, &arcs.at(0));
  panel.id = number;
  return panel;
}

// A component solved by quorin's own Flow, made of the component alone: its
// vertices renumbered in order, its arcs in order, so that quorin's solver
// sees the same system as in a whole flow, and prints with the whole flow's
// numbers.
Solved solveComponent(OwnedComponent c, const DistributedFlow& flow, const WholeSettings& run) {
  std::vector<int> heads(c.heads.size());
  std::vector<int> tails(c.tails.size());
  const auto localOf = [&c](int v) {
    return static_cast<int>(std::lower_bound(c.vertices.begin(), c.vertices.end(), v) - c.vertices.begin());
  };
  for (std::size_t e = 0; e < heads.size(); ++e) {
    heads[e] = localOf(c.heads[e]);
    tails[e] = localOf(c.tails[e]);
  }
  Flow sub(flow.name);
  sub.loadEdges(std::move(c.names), std::move(heads), std::move(tails), std::move(c.values));
  sub.setAggmethod(flow.aggregation);
  sub.setBase(flow.base);
  sub.setXrange(run.range);
  sub.setTopology();
  sub.setIncidence();
  sub.labelComponents();
  sub.setConnectedComponents();
  sub.showNumbersOf(c.vertices, c.number - 1);
  sub.solve(true);
  Solved solved;
  solved.number = c.number;
  solved.converged = sub.allConverged();
  solved.rangeProblem = sub.xrangeProblem();
  if (solved.rangeProblem) return solved;
  const Options& s = *run.options;
  const bool drawn = run.drawn != nullptr && (*run.drawn)[static_cast<std::size_t>(c.number)] != 0;
  std::optional<Results> results;
  if (run.results || s.se || drawn) {
    results = collectResults(sub, s.logflow);
    if (s.se) addStandardErrors(sub, *results);
    if (drawn) solved.panel = panelOf(sub, *results, c.number);
    ComponentResult& result = results->components.at(0);
    result.id = c.number;
    for (int& v : result.vertices) v = c.vertices[static_cast<std::size_t>(v)];
  }
  if (run.report) {
    {
      Capture capture;
      if (s.se) {
        // The component's vertex k is the sub-flow's vertex k.
        const auto nameOf = [&](std::size_t k) -> const std::string& { return results->names[k]; };
        std::cout << componentErrorsText(results->components[0], nameOf, s.sort);
        sub.printInconsistency(1, 7);
      } else {
        sub.printPotentialOf(1, s.sort, 11, 9);
      }
      solved.potentials = capture.text();
    }
    if (s.weight) {
      Capture capture;
      sub.printWeightOf(1, s.sort, 11, 9);
      solved.weights = capture.text();
    }
  }
  if (run.results) {
    solved.output.result = std::move(results->components[0]);
    if (run.names) solved.output.names = std::move(results->names);
  }
  return solved;
}

}  // namespace

std::vector<Solved> solveComponents(std::vector<OwnedComponent> owned, const DistributedFlow& flow,
                                    const WholeSettings& run) {
  std::vector<Solved> solved;
  solved.reserve(owned.size());
  for (OwnedComponent& c : owned) solved.push_back(solveComponent(std::move(c), flow, run));
  return solved;
}

}  // namespace quorin::mpi
