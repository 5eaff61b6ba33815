// Steps of quorin's run sequence that another program built on the same
// sequence (quorin-mpi) takes as they are.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "cli/cli.h"
#include "output_file.h"
#include "report/results_writer.h"
#include "run_end.h"

namespace quorin {

// "(a,b)" as a standard stream writes the two numbers.
std::string pairText(const std::pair<double, double>& p);

// Refuses a command line that cannot be followed, before any work is done;
// returns the results format it asks for (nothing without -o).
std::optional<ResultsFormat> checkCommandLine(const Options& s);

// The report's first line, and the refusal of a negative flow norm.
void startReport(const Options& s);

// Ends the run when -b gives a base that is not above 1.
void checkBase(const Options& s);

void printBanner(const std::string& name);

// The settings in force at the end of a run, as the footer prints them.
struct FooterSettings {
  std::string aggregation;
  double base = 2.0;
  double flownorm = -1.0;
  std::pair<double, double> range{0.0, 0.0};
};
void printFooter(const FooterSettings& settings, int argc, char* argv[]);

// Writes the results file of -o (standard output for "-", which `quiet`
// has set aside).
void writeResultsOf(const Results& results, const Options& s, ResultsFormat format,
                    const std::optional<QuietReport>& quiet);

// Writes a results text given piece by piece where -o names.  The caller
// makes sure first that every piece can be made: a refusal part-way would
// leave part of the text on standard output or on a device.
void writeResultsText(const TextPieces& pieces, const Options& s, const std::optional<QuietReport>& quiet);

}  // namespace quorin
