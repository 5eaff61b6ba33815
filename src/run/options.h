// The command line both programs read.
#pragma once

#include <string>

namespace quorin {

// The parsed command line.  Every value holds its default when the option
// is absent; the has* flags tell which options were given, since the run
// applies only those.
struct Options {
  std::string file;
  std::string aggregation = "undef";
  double fnorm = -1.0;
  double base = 2.0;
  std::string range = "0,0";
  bool logflow = false;
  bool sort = false;
  bool test = false;
  bool weight = false;
  std::string output;   // -o: results file, "-" for standard output
  std::string format;   // --format: csv, tsv or json
  bool quiet = false;   // -q: no text report
  bool se = false;      // --se: standard errors of the potentials
  std::string plot;     // --plot: SVG picture file
  bool progress = false;    // --progress: a progress line even off a terminal
  bool noProgress = false;  // --no-progress: never one (wins over --progress)
  bool hasAggregation = false;
  bool hasFnorm = false;
  bool hasBase = false;
  bool hasRange = false;
  bool hasOutput = false;
  bool hasFormat = false;
  bool hasPlot = false;
};

// Declares the options and parses the command line.  Ends the run itself for
// a call without arguments, help, version, a missing -f and parser errors.
// Words it does not consume are moved to argv[1..k], in order, so that the
// call line of the report echoes argv as it stands after parsing.  A
// repeated option keeps its last value.
Options parse(int argc, char* argv[]);

}  // namespace quorin
