#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "cli/cli.h"
#include "flow.h"
#include "run_end.h"
#include "text/zels.h"

namespace quorin {
namespace {

std::string pairText(const std::pair<double, double>& p) {
  std::ostringstream out;
  out << "(" << p.first << "," << p.second << ")";
  return out.str();
}

// The base is set before the logarithm is taken, so that -l uses the base in
// force, exactly as a base given in the flow file does.
void applyOverrides(Flow& flow, const Options& s) {
  if (s.hasAggregation) flow.setAggmethod(s.aggregation);
  if (s.hasBase) {
    if (!(s.base > 1.0)) endRun(std::cout, "Base should be > 1.\n");
    flow.setBase(s.base);
  }
  if (s.logflow) flow.logFlow();
  if (s.hasFnorm) flow.normalize(s.fnorm);
}

void printBanner(const Flow& flow) {
  std::cout << "\n ------------------------- "
            << "\n      FLOW to POTENTIAL:\n    project name:  " << flow.getName()
            << "\n -------------------------\n"
            << "\n";
}

void printTests(Flow& flow) {
  flow.showSpanningForest();
  flow.showCycles();
  flow.testTransitivity();
  flow.testRankReversal();
  flow.testCOP();
}

void printFooter(const Flow& flow, int argc, char* argv[]) {
  std::cout << "  aggregation: " << flow.getAggmethod() << "\n";
  std::cout << "  base: " << flow.getBase() << "\n";
  if (flow.getFlownorm() > 0) std::cout << "  flownorm: " << flow.getFlownorm() << "\n";
  const std::pair<double, double> range = flow.getXrange();
  if (!(range.first == range.second)) std::cout << " xrange: " << pairText(range) << "\n";
  std::cout << "  call: ";
  for (int i = 0; i < argc; ++i) std::cout << argv[i] << " ";
  std::cout << "\n\n";
}

}  // namespace

int run(int argc, char* argv[]) {
  const Options s = parse(argc, argv);
  std::cout << "\n";
  if (s.hasFnorm && s.fnorm < 0) {
    std::ostringstream message;
    message << "\n  flownorm: " << s.fnorm << "\n  Flow norm should be positive.\n\n";
    endRun(std::cout, message.str());
  }

  txtFlow reader(s.file);
  const std::shared_ptr<Flow> flow = reader.makeFlow();
  applyOverrides(*flow, s);
  printBanner(*flow);
  flow->showEdgelist(false, 10);

  flow->makeFlow(s.test);
  flow->showComponents();
  flow->solve(true);
  if (s.test) {
    printTests(*flow);
    return 0;
  }
  if (s.hasRange) {
    const std::pair<double, double> range = string2range(s.range);
    std::cout << pairText(range) << "\n";
    flow->setXrange(range);
  }
  flow->printPotential("  Potential\n  ---------", s.sort, true, 11, 9);
  if (s.weight) flow->printWeight("  Weight\n  ------", s.sort, true, 11, 9);
  printFooter(*flow, argc, argv);
  return 0;
}

int runToStatus(int argc, char* argv[]) {
  try {
    return run(argc, argv);
  } catch (const RunEnded& end) {
    return end.status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quorin: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quorin
