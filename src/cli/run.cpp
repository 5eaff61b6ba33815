// quorin's steps of the run sequence: the flow held whole by one Flow.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "flow.h"
#include "output_file.h"
#include "progress.h"
#include "report/plot_svg.h"
#include "report/potential_errors.h"
#include "report/results_writer.h"
#include "run/run_sequence.h"
#include "solve/result_arcs.h"
#include "solve/results.h"
#include "text/zels.h"

namespace quorin {
namespace {

class ProcessSteps : public RunSteps {
 public:
  ReportSink& sink() override { return sink_; }

  std::string read(const Options& s) override {
    // A temporary reader hands its lists to the flow instead of copying them.
    flow_ = txtFlow(s.file).makeFlow();
    applyOverrides(s);
    return flow_->getName();
  }

  void showEdgelist() override { flow_->showEdgelist(false, 10); }
  void prepare(const Options& s) override { flow_->makeFlow(s.test); }
  void showComponents() override { flow_->showComponents(); }
  void solve(const RunRequest&) override {
    progress::total(flow_->getNnum() - flow_->getIsolated().size());
    flow_->solve(true);
  }

  void runTests() override {
    flow_->showSpanningForest();
    flow_->showCycles();
    flow_->testTransitivity();
    flow_->testRankReversal();
    flow_->testCOP();
  }

  void settleRange(const std::optional<std::pair<double, double>>& given) override {
    if (given) flow_->setXrange(*given);
    flow_->releaseSolverScratch();
    flow_->checkXrange();
  }

  // Computed once, for the report, the results file and the picture.
  void standardErrors(const RunRequest& request) override {
    results_ = collectResults(*flow_, request.options.logflow);
    addStandardErrors(*flow_, *results_);
  }

  void potentialBlocks(const RunRequest& request) override {
    const Options& s = request.options;
    if (s.se) {
      printPotentialBlocksWithErrors(*flow_, *results_, s.sort);
      return;
    }
    for (const int c : flow_->componentsWithPotentials()) flow_->printPotentialOf(c, s.sort, 11, 9);
  }

  void weightBlocks(const RunRequest& request) override {
    for (const int c : flow_->componentsWithPotentials()) flow_->printWeightOf(c, request.options.sort, 11, 9);
  }

  bool converged() override { return flow_->allConverged(); }

  FooterSettings footer() const override {
    return {flow_->getAggmethod(), flow_->getBase(), flow_->getFlownorm(), flow_->getXrange()};
  }

  // The text is made whole before anything is written, so that a refused
  // result leaves no partial output.
  void writeOutputs(const RunRequest& request) override {
    const Options& s = request.options;
    if (!results_) results_ = collectResults(*flow_, s.logflow);
    if (request.format)
      writeResultsText(wholeText(resultsText(*results_, *request.format)), s, request.quiet);
    if (s.hasPlot) {
      const std::vector<ResultArcs> arcs = collectArcs(*flow_, *results_, plottedComponents(*results_),
                                                       kPlotLimits.graphVertices, kPlotLimits.arcs);
      writeOutputFile(s.plot, plotSvg(*results_, arcs));
    }
  }

 private:
  // The base is set before the logarithm is taken, so that -l uses the base
  // in force, exactly as a base given in the flow file does.
  void applyOverrides(const Options& s) {
    if (s.hasAggregation) flow_->setAggmethod(s.aggregation);
    if (s.hasBase) {
      checkBase(s);
      flow_->setBase(s.base);
    }
    if (s.logflow) flow_->logFlow();
    if (s.hasFnorm) flow_->normalize(s.fnorm);
  }

  ReportSink sink_;
  std::shared_ptr<Flow> flow_;
  std::optional<Results> results_;
};

}  // namespace

int runToStatus(int argc, char* argv[]) {
  ProcessSteps steps;
  return runToStatus(steps, argc, argv);
}

}  // namespace quorin
