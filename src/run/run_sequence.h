// The run of a normal command line, written once for quorin and quorin-mpi.
// The sequence (check the command line, read, prepare, solve, report, write)
// and everything the report prints around the flow's own lists live here;
// each program supplies only the steps that depend on where the flow lives,
// whole in one process or spread over ranks (RunSteps).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "output_file.h"
#include "report/results_writer.h"
#include "run/options.h"
#include "run/report_sink.h"
#include "run_end.h"

namespace quorin {

// What the command line asks of a run, checked before any work is done.
struct RunRequest {
  const Options& options;
  std::optional<ResultsFormat> format;  // with -o
  bool report = true;                   // the text report is printed (no -q, no -o -)
  const std::optional<QuietReport>& quiet;  // the leader's, while the report is set aside
};

// The settings in force at the end of a run, as the footer prints them.
struct FooterSettings {
  std::string aggregation;
  double base = 2.0;
  double flownorm = -1.0;
  std::pair<double, double> range{0.0, 0.0};
};

// The steps that differ between a flow held whole and a flow spread over
// ranks, called by runSequence in this order.  Every step is collective: on
// several ranks each of them calls it.
class RunSteps {
 public:
  virtual ~RunSteps() = default;

  virtual ReportSink& sink() = 0;

  // Refuses what this program cannot do, before the command line's other
  // checks.
  virtual void refuse(const Options&) {}

  // Reads the flow file and applies the command line's aggregation, base,
  // logarithm and norm to it; returns the flow's name.
  virtual std::string read(const Options& options) = 0;
  virtual void showEdgelist() = 0;

  // Aggregates the arcs and splits the flow into components (-t: as test
  // mode needs them).
  virtual void prepare(const Options& options) = 0;
  virtual void showComponents() = 0;

  virtual void solve(const RunRequest& request) = 0;
  virtual void runTests() = 0;

  // Puts the range of -r in force (nothing: the flow's own) and ends the run
  // when a component's potentials cannot be mapped onto it.
  virtual void settleRange(const std::optional<std::pair<double, double>>& given) = 0;
  // With --se, where the solve has not computed them already.
  virtual void standardErrors(const RunRequest&) {}

  // The blocks of the potential and weight tables, component by component:
  // the sequence prints the headings around them.
  virtual void potentialBlocks(const RunRequest& request) = 0;
  virtual void weightBlocks(const RunRequest& request) = 0;
  virtual FooterSettings footer() const = 0;

  // The results file of -o and the picture of --plot, whichever are asked.
  virtual void writeOutputs(const RunRequest& request) = 0;

  // Whether every component's solve converged; asked once, right after the
  // solve.
  virtual bool converged() = 0;

  // The run's exit status, once it has ended with `status` here.
  virtual int finish(int status) { return status; }
};

// The whole run of the command line through `steps`: returns the exit
// status of a completed run (0, or 2 when a component's solve did not
// converge: its potentials are approximate) or of an ended one, and reports any other
// exception as "quorin: WHAT" on standard error with status 1 (running out
// of memory by the step it happened in).  Never exits the process.
int runToStatus(RunSteps& steps, int argc, char* argv[]);

// ---- Steps both programs take as they are --------------------------------

// "(a,b)" as a standard stream writes the two numbers.
std::string pairText(const std::pair<double, double>& p);

// Ends the run when -b gives a base that is not above 1.
void checkBase(const Options& s);

// Writes a results text given piece by piece where -o names ("-": standard
// output, which `quiet` has set aside).  The caller makes sure first that
// every piece can be made: a refusal part-way would leave part of the text
// on standard output or on a device.
void writeResultsText(const TextPieces& pieces, const Options& s, const std::optional<QuietReport>& quiet);

}  // namespace quorin
