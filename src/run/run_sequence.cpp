#include "run/run_sequence.h"

#include <unistd.h>

#include <cctype>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "output_file.h"
#include "progress.h"
#include "report/results_writer.h"
#include "report_text.h"
#include "run/progress_line.h"
#include "run_end.h"
#include "text/zels.h"

namespace quorin {
namespace {

// What the run is doing, for the message when memory runs out: a literal,
// so that the message needs no memory of its own.
const char* gStage = "starting";

// The stage also heads the progress line.
void setStage(const char* what) {
  gStage = what;
  progress::stage(what);
}

// The results format the command line asks for; nothing without -o.  A
// command line that cannot be followed is refused before any work is done.
std::optional<ResultsFormat> resultsFormat(const Options& s) {
  if (!s.hasOutput) {
    if (s.hasFormat) throw std::runtime_error("--format needs -o FILE (or -o - for standard output)");
    return std::nullopt;
  }
  if (s.output.empty()) throw std::runtime_error("-o needs a file name (or - for standard output)");
  if (s.test) throw std::runtime_error("-o cannot be used with -t: test mode writes no results");
  if (s.hasFormat) {
    const std::optional<ResultsFormat> named = formatNamed(s.format);
    if (!named) throw std::runtime_error("unknown format '" + s.format + "': choose csv, tsv or json");
    return named;
  }
  if (s.output == "-") throw std::runtime_error("-o - needs --format csv|tsv|json");
  const std::optional<ResultsFormat> byName = formatOfPath(s.output);
  if (!byName) {
    throw std::runtime_error("cannot tell the format of '" + s.output +
                             "': name a file ending in .csv, .tsv or .json, or add --format csv|tsv|json");
  }
  return byName;
}

// Refuses a --plot that cannot be followed, before any work is done.
void checkPlot(const Options& s) {
  if (!s.hasPlot) return;
  if (s.test) throw std::runtime_error("--plot cannot be used with -t: test mode ranks nothing");
  const std::size_t dot = s.plot.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : s.plot.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".svg")
    throw std::runtime_error("--plot writes an SVG picture: name a file ending in .svg, not '" +
                             s.plot + "'");
}

// Refuses files to write that would overwrite each other or the flow file.
void checkOutputNames(const Options& s) {
  const bool results = s.hasOutput && s.output != "-";
  if (results && s.hasPlot && sameOutputFile(s.output, s.plot))
    throw std::runtime_error("-o and --plot name the same file '" + s.plot +
                             "': the picture would replace the results; give each a file of its own");
  if (results && sameOutputFile(s.file, s.output))
    throw std::runtime_error("-o names the flow file '" + s.output + "': the results would replace the flow");
  if (s.hasPlot && sameOutputFile(s.file, s.plot))
    throw std::runtime_error("--plot names the flow file '" + s.plot + "': the picture would replace the flow");
}

// Refuses a command line that cannot be followed, before any work is done;
// returns the results format it asks for (nothing without -o).
std::optional<ResultsFormat> checkCommandLine(const Options& s) {
  const std::optional<ResultsFormat> format = resultsFormat(s);
  checkPlot(s);
  checkOutputNames(s);
  if (s.se && s.test) throw std::runtime_error("--se cannot be used with -t: test mode reports no potentials");
  return format;
}

// The report's first line, and the refusal of a negative flow norm.
void startReport(const Options& s) {
  std::cout << "\n";
  if (s.hasFnorm && s.fnorm < 0) {
    std::ostringstream message;
    message << "\n  flownorm: " << s.fnorm << "\n  Flow norm should be positive.\n\n";
    endRun(std::cout, message.str());
  }
}

std::string bannerText(const std::string& name) {
  return "\n ------------------------- \n      FLOW to POTENTIAL:\n    project name:  " + name +
         "\n -------------------------\n\n";
}

std::string footerText(const FooterSettings& settings, int argc, char* argv[]) {
  std::ostringstream out;
  out << "  aggregation: " << settings.aggregation << "\n";
  out << "  base: " << settings.base << "\n";
  if (settings.flownorm > 0) out << "  flownorm: " << settings.flownorm << "\n";
  const std::pair<double, double> range = settings.range;
  if (!(range.first == range.second)) out << " xrange: " << pairText(range) << "\n";
  out << "  call: ";
  for (int i = 0; i < argc; ++i) out << argv[i] << " ";
  out << "\n\n";
  return out.str();
}

void printTables(RunSteps& steps, const RunRequest& request, int argc, char* argv[]) {
  ReportSink& sink = steps.sink();
  sink.lead(reportText::kPotentialHeading);
  steps.potentialBlocks(request);
  sink.lead("\n");
  if (request.options.weight) {
    sink.lead(reportText::kWeightHeading);
    steps.weightBlocks(request);
    sink.lead("\n");
  }
  sink.lead(footerText(steps.footer(), argc, argv));
}

int runSequence(RunSteps& steps, int argc, char* argv[]) {
  const Options s = parse(argc, argv);
  steps.refuse(s);
  ReportSink& sink = steps.sink();
  const std::optional<ResultsFormat> format = checkCommandLine(s);
  const bool setAside = s.quiet || s.output == "-";
  std::optional<QuietReport> quiet;
  if (setAside && sink.leader()) quiet.emplace();
  const RunRequest request{s, format, !setAside, quiet};
  std::optional<ProgressLine> progressLine;
  if (wantsProgress(s, sink.leader())) progressLine.emplace(STDERR_FILENO, ::isatty(STDERR_FILENO) != 0);
  startReport(s);

  setStage("reading the flow file");
  const std::string name = steps.read(s);
  sink.lead(bannerText(name));
  if (request.report) steps.showEdgelist();

  setStage("preparing the flow");
  steps.prepare(s);
  if (request.report) steps.showComponents();
  setStage("solving");
  steps.solve(request);
  // Taken at once: every process is here, and later steps may end the run
  // on the leader alone (a file it cannot write).
  const int status = steps.converged() ? 0 : 2;
  if (s.test) {
    setStage("running the tests");
    steps.runTests();
    return status;
  }
  std::optional<std::pair<double, double>> given;
  if (s.hasRange) {
    given = string2range(s.range);
    sink.lead(pairText(*given) + "\n");
  }
  steps.settleRange(given);
  if (s.se) {
    setStage("computing standard errors");
    steps.standardErrors(request);
  }
  setStage("printing the report");
  if (request.report) printTables(steps, request, argc, argv);
  if (format || s.hasPlot) {
    setStage("writing the results");
    steps.writeOutputs(request);
  }
  return status;
}

}  // namespace

int runToStatus(RunSteps& steps, int argc, char* argv[]) {
  int status = 0;
  try {
    status = runSequence(steps, argc, argv);
  } catch (const RunEnded& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "quorin: out of memory while " << gStage << "\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    if (steps.sink().leader()) std::cerr << "quorin: " << e.what() << "\n";
    status = 1;
  }
  return steps.finish(status);
}

std::string pairText(const std::pair<double, double>& p) {
  std::ostringstream out;
  out << "(" << p.first << "," << p.second << ")";
  return out.str();
}

void checkBase(const Options& s) {
  if (s.hasBase && !(s.base > 1.0)) endRun(std::cout, "Base should be > 1.\n");
}

void writeResultsText(const TextPieces& pieces, const Options& s, const std::optional<QuietReport>& quiet) {
  if (s.output != "-") {
    writeOutputFile(s.output, pieces);
    return;
  }
  std::ostream out(quiet->destination());
  for (std::string_view piece = pieces(); !piece.empty(); piece = pieces())
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  out.flush();
}

}  // namespace quorin
