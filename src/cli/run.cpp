#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/run_steps.h"
#include "flow.h"
#include "output_file.h"
#include "report/potential_errors.h"
#include "report/plot_svg.h"
#include "report/results_writer.h"
#include "run_end.h"
#include "solve/result_arcs.h"
#include "solve/results.h"
#include "text/zels.h"

namespace quorin {
namespace {

// What the run is doing, for the message when memory runs out: a literal,
// so that the message needs no memory of its own.
const char* gStage = "starting";

}  // namespace

std::string pairText(const std::pair<double, double>& p) {
  std::ostringstream out;
  out << "(" << p.first << "," << p.second << ")";
  return out.str();
}

namespace {

// The base is set before the logarithm is taken, so that -l uses the base in
// force, exactly as a base given in the flow file does.
void applyOverrides(Flow& flow, const Options& s) {
  if (s.hasAggregation) flow.setAggmethod(s.aggregation);
  if (s.hasBase) {
    checkBase(s);
    flow.setBase(s.base);
  }
  if (s.logflow) flow.logFlow();
  if (s.hasFnorm) flow.normalize(s.fnorm);
}

void printTests(Flow& flow) {
  flow.showSpanningForest();
  flow.showCycles();
  flow.testTransitivity();
  flow.testRankReversal();
  flow.testCOP();
}

}  // namespace

void printBanner(const std::string& name) {
  std::cout << "\n ------------------------- "
            << "\n      FLOW to POTENTIAL:\n    project name:  " << name
            << "\n -------------------------\n"
            << "\n";
}

void printFooter(const FooterSettings& settings, int argc, char* argv[]) {
  std::cout << "  aggregation: " << settings.aggregation << "\n";
  std::cout << "  base: " << settings.base << "\n";
  if (settings.flownorm > 0) std::cout << "  flownorm: " << settings.flownorm << "\n";
  const std::pair<double, double> range = settings.range;
  if (!(range.first == range.second)) std::cout << " xrange: " << pairText(range) << "\n";
  std::cout << "  call: ";
  for (int i = 0; i < argc; ++i) std::cout << argv[i] << " ";
  std::cout << "\n\n";
}

namespace {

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

void writePlotOf(const Flow& flow, const Results& results, const std::string& path) {
  const std::vector<ResultArcs> arcs = collectArcs(
      flow, results, plottedComponents(results), kPlotLimits.graphVertices, kPlotLimits.arcs);
  writeOutputFile(path, plotSvg(results, arcs));
}

}  // namespace

// The text is made whole before anything is written, so that a refused
// result leaves no partial output.  "-" is standard output, which the quiet
// report has set aside.
void writeResultsOf(const Results& results, const Options& s, ResultsFormat format,
                    const std::optional<QuietReport>& quiet) {
  const std::string text = resultsText(results, format);
  writeResultsText(wholeText(text), s, quiet);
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

std::optional<ResultsFormat> checkCommandLine(const Options& s) {
  const std::optional<ResultsFormat> format = resultsFormat(s);
  checkPlot(s);
  checkOutputNames(s);
  if (s.se && s.test) throw std::runtime_error("--se cannot be used with -t: test mode reports no potentials");
  return format;
}

void startReport(const Options& s) {
  std::cout << "\n";
  if (s.hasFnorm && s.fnorm < 0) {
    std::ostringstream message;
    message << "\n  flownorm: " << s.fnorm << "\n  Flow norm should be positive.\n\n";
    endRun(std::cout, message.str());
  }
}

void checkBase(const Options& s) {
  if (s.hasBase && !(s.base > 1.0)) endRun(std::cout, "Base should be > 1.\n");
}

int run(int argc, char* argv[]) {
  const Options s = parse(argc, argv);
  const std::optional<ResultsFormat> format = checkCommandLine(s);
  std::optional<QuietReport> quiet;
  if (s.quiet || s.output == "-") quiet.emplace();
  const bool report = !quiet;
  startReport(s);

  gStage = "reading the flow file";
  // A temporary reader hands its lists to the flow instead of copying them.
  const std::shared_ptr<Flow> flow = txtFlow(s.file).makeFlow();
  applyOverrides(*flow, s);
  printBanner(flow->getName());
  if (report) flow->showEdgelist(false, 10);

  gStage = "preparing the flow";
  flow->makeFlow(s.test);
  if (report) flow->showComponents();
  gStage = "solving";
  flow->solve(true);
  if (s.test) {
    gStage = "running the tests";
    printTests(*flow);
    return 0;
  }
  if (s.hasRange) {
    const std::pair<double, double> range = string2range(s.range);
    std::cout << pairText(range) << "\n";
    flow->setXrange(range);
  }
  flow->releaseSolverScratch();
  flow->checkXrange();
  // Standard errors are computed once, for the report, the results file and
  // the picture.
  std::optional<Results> results;
  if (s.se) {
    gStage = "computing standard errors";
    results = collectResults(*flow, s.logflow);
    addStandardErrors(*flow, *results);
  }
  gStage = "printing the report";
  if (report) {
    if (s.se) {
      printPotentialWithErrors(*flow, *results, s.sort);
    } else {
      flow->printPotential("  Potential\n  ---------", s.sort, true, 11, 9);
    }
    if (s.weight) flow->printWeight("  Weight\n  ------", s.sort, true, 11, 9);
    printFooter({flow->getAggmethod(), flow->getBase(), flow->getFlownorm(), flow->getXrange()}, argc, argv);
  }
  if (format || s.hasPlot) {
    gStage = "writing the results";
    if (!results) results = collectResults(*flow, s.logflow);
    if (format) writeResultsOf(*results, s, *format, quiet);
    if (s.hasPlot) writePlotOf(*flow, *results, s.plot);
  }
  return 0;
}

int runToStatus(int argc, char* argv[]) {
  try {
    return run(argc, argv);
  } catch (const RunEnded& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "quorin: out of memory while " << gStage << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quorin: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quorin
