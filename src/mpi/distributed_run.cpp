#include "mpi/distributed_run.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow.h"
#include "mpi/comm/exchange.h"
#include "mpi/component_plan.h"
#include "mpi/distributed_results.h"
#include "mpi/large/large_components.h"
#include "mpi/large/verdict.h"
#include "mpi/spread/distributed_flow.h"
#include "mpi/spread_picture.h"
#include "mpi/whole_components.h"
#include "number_text.h"
#include "output_file.h"
#include "progress.h"
#include "report/plot_svg.h"
#include "report/tables.h"
#include "report_text.h"
#include "run/run_sequence.h"
#include "solve/results.h"
#include "solve/standard_errors.h"
#include "text/zels.h"

namespace quorin::mpi {
namespace {

// This rank's part of a braced list: a separator goes before its first
// element when the list has elements on earlier ranks.
template <typename Items, typename Append>
std::string slice(const Items& items, bool afterOthers, Append append) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0 || afterOthers) text += ',';
    append(text, items[i]);
  }
  return text;
}

template <typename Number>
std::string numberSlice(const std::vector<Number>& items, bool afterOthers) {
  return slice(items, afterOthers, [](std::string& text, Number value) { appendNumber(text, value); });
}

// The report of a run on several ranks: rank 0 writes it, the others send
// it their slices.
class RankSink : public ReportSink {
 public:
  explicit RankSink(const Ranks& ranks) : ranks_(ranks) {}
  bool leader() const override { return ranks_.leader(); }
  void inRankOrder(const std::string& slice) override { writeInRankOrder(ranks_, slice); }

 private:
  const Ranks& ranks_;
};

// Ends the run with the message of the first component, in quorin's order,
// whose potentials the range cannot map.
void checkRange(const Ranks& ranks, const Plan& plan, const std::vector<Solved>& solved, const LargeList& large,
                std::pair<double, double> range) {
  int first = INT_MAX;
  for (const Solved& c : solved)
    if (c.rangeProblem) first = std::min(first, c.number);
  std::optional<std::string> largeProblem;
  if (!(range.first == range.second))
    for (const LargeComponent& c : large.all())
      if (c.number < first && (largeProblem = rangeProblem(range, c.number, c.lo, c.hi))) {
        first = c.number;
        break;
      }
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, ranks.comm);
  if (first == INT_MAX) return;
  const int owner = plan.owner[static_cast<std::size_t>(first)];
  std::string message;
  if (plan.large(first))
    message = *rangeProblem(range, first, large.of(first).lo, large.of(first).hi);
  else if (owner == ranks.rank)
    for (const Solved& c : solved)
      if (c.number == first) message = *c.rangeProblem;
  if (!plan.large(first) && owner != 0 && owner == ranks.rank) sendText(ranks, message, 0);
  if (!plan.large(first) && owner != 0 && ranks.leader()) message = receiveText(ranks, owner);
  endRun(std::cout, ranks.leader() ? message : std::string());
}

// The settings of the results, by collectResults from a Flow that carries them.
ResultSettings resultSettings(const DistributedFlow& flow, std::pair<double, double> range, bool logflow) {
  Flow settings(flow.name);
  settings.setAggmethod(flow.aggregation);
  settings.setBase(flow.base);
  settings.setFlownorm(flow.flownorm);
  settings.setXrange(range);
  return collectResults(settings, logflow).settings;
}

// quorin-mpi's steps of the run sequence: the flow spread over the ranks,
// components solved whole on one rank or, above the gather limit, on all.
class SpreadSteps : public RunSteps {
 public:
  explicit SpreadSteps(const Ranks& ranks) : ranks_(ranks), sink_(ranks) {}

  ReportSink& sink() override { return sink_; }

  void refuse(const Options& s) override {
    if (s.test)
      endRun(std::cout, "quorin-mpi: test mode (-t) is not available here; run quorin -t on one machine.\n");
  }

  std::string read(const Options& s) override {
    flow_ = readDistributedFlow(ranks_, s.file);
    applyOverrides(ranks_, flow_, s);
    return flow_.name;
  }

  void showEdgelist() override;
  void prepare(const Options& s) override;
  void showComponents() override;
  void solve(const RunRequest& request) override;
  void runTests() override {}  // refused
  void settleRange(const std::optional<std::pair<double, double>>&) override {
    checkRange(ranks_, plan_, solved_, *large_, whole_.range);
  }
  void potentialBlocks(const RunRequest& request) override;
  void weightBlocks(const RunRequest& request) override;
  bool converged() override;
  FooterSettings footer() const override { return {flow_.aggregation, flow_.base, flow_.flownorm, whole_.range}; }
  void writeOutputs(const RunRequest& request) override;

  // Rank 0's status is the run's: an error that only rank 0 meets (writing
  // a file) ends the run there after every collective step.
  int finish(int status) override {
    MPI_Bcast(&status, 1, MPI_INT, 0, ranks_.comm);
    return status;
  }

 private:
  void writeTable(bool weights, bool sort, bool errors);

  const Ranks& ranks_;
  RankSink sink_;
  DistributedFlow flow_;
  Plan plan_;
  std::vector<int> labels_;  // the component of each of this rank's solver arcs
  std::vector<OwnedComponent> owned_;
  std::optional<LargeList> large_;
  WholeSettings whole_;
  PictureChoice picture_;
  std::vector<Solved> solved_;
  bool wholeConverged_ = true;  // the components this rank solved whole
  bool largeConverged_ = true;  // those solved on all ranks
};

// quorin's edge list, each rank's slice streamed to rank 0 in turn.  As in
// quorin, arcs with negative values are reversed first.
void SpreadSteps::showEdgelist() {
  using namespace reportText;
  DistributedFlow& flow = flow_;
  makeArcsPositive(flow.fileHeads, flow.fileTails, flow.fileValues, nullptr);
  const auto lead = [this](std::string_view text) { sink_.lead(text); };
  lead(std::string(kEdgelistOpening) + flow.name + std::string(kEdgelistClosing));
  if (flow.vertexCount > 0) {
    lead(std::string(kNamesLabel) + "{");
    sink_.inRankOrder(slice(flow.names, flow.vertexBegin > 0,
                            [](std::string& text, const std::string& name) { text += name; }));
    lead("}" + std::string(kSizeOpening) + std::to_string(flow.vertexCount) + ")\n");
  }
  if (flow.vertexCount == 0) {
    lead(std::string(kNoEdges) + "\n");
  } else {
    const bool after = flow.fileArcBegin > 0;
    lead(std::string(kHeadsLabel) + "{");
    sink_.inRankOrder(numberSlice(flow.fileHeads, after));
    lead("}" + std::string(kSizeOpening) + std::to_string(flow.fileArcCount) + ")\n" + std::string(kTailsLabel) + "{");
    sink_.inRankOrder(numberSlice(flow.fileTails, after));
    lead("}\n" + std::string(kValuesLabel) + "{");
    sink_.inRankOrder(numberSlice(flow.fileValues, after));
    lead("}\n");
  }
  lead("\n");
}

void SpreadSteps::prepare(const Options&) {
  DistributedFlow& flow = flow_;
  if (flow.flownorm > 0) normalizeOnRanks(ranks_, flow, flow.flownorm);
  testFlowInput(flow.name, static_cast<std::size_t>(flow.vertexCount), static_cast<std::size_t>(flow.fileArcCount));
  aggregateArcs(ranks_, flow);
  // The file's arcs have been printed and aggregated: only the solver's stay.
  std::vector<int>().swap(flow.fileHeads);
  std::vector<int>().swap(flow.fileTails);
  std::vector<double>().swap(flow.fileValues);
  labelComponents(ranks_, flow);
  plan_ = planComponents(ranks_, flow);
  labels_ = arcComponents(ranks_, flow);
  owned_ = gatherComponents(ranks_, flow, plan_, labels_);
  large_.emplace(splitLargeComponents(ranks_, flow, largeFlags(plan_)));
}

void SpreadSteps::showComponents() {
  using namespace reportText;
  const LargeList& large = *large_;
  sink_.lead(kComponentsHeading);
  std::vector<std::string> lines;
  lines.reserve(owned_.size());
  for (const OwnedComponent& c : owned_)
    lines.push_back(componentOpening(c.number) + numberSlice(c.vertices, false) + "}\n");
  writeInComponentOrder(ranks_, plan_, lines, [&](int k) {
    const LargeComponent& c = large.of(k);
    sink_.lead(componentOpening(k));
    sink_.inRankOrder(numberSlice(c.vertices, c.firstRow > 0));
    sink_.lead("}\n");
  });
  std::vector<int> isolated;
  for (std::size_t i = 0; i < flow_.component.size(); ++i)
    if (flow_.component[i] == 0) isolated.push_back(static_cast<int>(flow_.vertexBegin + static_cast<std::int64_t>(i)));
  std::int64_t mineCount = static_cast<std::int64_t>(isolated.size());
  std::int64_t before = 0;
  MPI_Exscan(&mineCount, &before, 1, MPI_INT64_T, MPI_SUM, ranks_.comm);
  if (ranks_.leader()) before = 0;  // MPI_Exscan leaves rank 0's result undefined
  sink_.lead(kIsolatedOpening);
  sink_.inRankOrder(numberSlice(isolated, before > 0));
  sink_.lead("}\n\n");
}

// The range of -r is in force before the components solved whole print
// their blocks; the run sequence prints its text after the solve.
void SpreadSteps::solve(const RunRequest& request) {
  const Options& s = request.options;
  whole_.options = &s;
  whole_.report = request.report;
  whole_.results = request.format.has_value();
  whole_.names = request.format == ResultsFormat::json;
  whole_.range = flow_.xrange;
  if (s.hasRange) {
    const std::pair<double, double> given = string2range(s.range);
    if (!(given.first == given.second)) whole_.range = given;
  }
  if (s.hasPlot) {
    picture_ = choosePicture(plan_);
    whole_.drawn = &picture_.isDrawn;
  }
  const StandardErrorSettings errorSettings;
  solveLargeComponents(ranks_, flow_, labels_, large_->all(), s.se ? &errorSettings : nullptr);
  largeConverged_ = allConverged(large_->all());
  if (s.hasPlot) gatherDrawnArcs(ranks_, flow_, plan_, labels_, picture_);
  // The solver's arcs now live in the components: the slices go.
  std::vector<int>().swap(labels_);
  std::vector<int>().swap(flow_.heads);
  std::vector<int>().swap(flow_.tails);
  std::vector<double>().swap(flow_.values);
  std::uint64_t wholeVertices = 0;  // rank 0 shows how far it is with its own
  for (const OwnedComponent& c : owned_) wholeVertices += c.vertices.size();
  progress::total(wholeVertices);
  solved_ = solveComponents(std::move(owned_), flow_, whole_);
  for (const Solved& c : solved_) wholeConverged_ = wholeConverged_ && c.converged;
}

bool SpreadSteps::converged() {
  return convergedOnEveryRank(ranks_, wholeConverged_ && largeConverged_);
}

void SpreadSteps::writeTable(bool weights, bool sort, bool errors) {
  std::vector<std::string> blocks;
  blocks.reserve(solved_.size());
  for (Solved& c : solved_) blocks.push_back(std::move(weights ? c.weights : c.potentials));
  writeInComponentOrder(ranks_, plan_, blocks, [&](int k) {
    writeLargeTable(ranks_, flow_, large_->of(k), weights, sort, whole_.range, errors);
  });
}

void SpreadSteps::potentialBlocks(const RunRequest& request) {
  writeTable(false, request.options.sort, request.options.se);
}

void SpreadSteps::weightBlocks(const RunRequest& request) { writeTable(true, request.options.sort, false); }

void SpreadSteps::writeOutputs(const RunRequest& request) {
  const Options& s = request.options;
  std::optional<PlotPicture> drawing;
  if (s.hasPlot) drawing = gatherPicture(ranks_, flow_, plan_, picture_, solved_, *large_);
  if (request.format) {
    std::vector<ComponentOutput> outputs;
    outputs.reserve(solved_.size());
    for (Solved& c : solved_) outputs.push_back(std::move(c.output));
    std::vector<Solved>().swap(solved_);
    const ResultsDestination destination{&s, *request.format, &request.quiet,
                                         resultSettings(flow_, whole_.range, s.logflow)};
    std::vector<LargeOutput> largeOutputs;
    largeOutputs.reserve(large_->all().size());
    for (LargeComponent& c : large_->all())
      largeOutputs.push_back(largeOutput(ranks_, std::move(c), destination.settings.range));
    writeResultsOnRanks(ranks_, flow_, plan_.owner, std::move(outputs), std::move(largeOutputs), destination);
  }
  // Nothing collective follows: a failed write ends the run on rank 0 alone.
  if (drawing && ranks_.leader()) writeOutputFile(s.plot, plotSvg(*drawing));
}

}  // namespace

int runOnRanks(const Ranks& ranks, int argc, char* argv[]) {
  SpreadSteps steps(ranks);
  return runToStatus(steps, argc, argv);
}

}  // namespace quorin::mpi
