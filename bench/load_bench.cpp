// Times the flow-file reader: first the reading alone (file to statements to
// the reader's lists), then a whole load that adds the edge-list checks, as
// the run does it, without preparing or solving the flow.
//   usage: quorin_load_bench FILE
#include <chrono>
#include <iostream>

#include "flow.h"

namespace {

template <typename Step>
double secondsOf(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: quorin_load_bench FILE\n";
    return 2;
  }
  try {
    const double read = secondsOf([&] { quorin::txtFlow(argv[1]).loadText(); });
    std::shared_ptr<quorin::Flow> flow;
    const double load = secondsOf([&] { flow = quorin::txtFlow(argv[1]).makeFlow(); });
    std::cout << "arcs: " << flow->getEnum() << "  vertices: " << flow->getNnum()
              << "  read seconds: " << read << "  load seconds: " << load << "\n";
  } catch (const quorin::RunEnded& end) {
    return end.status;
  }
  return 0;
}
