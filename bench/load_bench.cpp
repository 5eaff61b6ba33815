// Times the flow-file reader alone: reading, syntax checks, loading and the
// edge-list checks of one file, without preparing or solving the flow.
//   usage: quorin_load_bench FILE
#include <chrono>
#include <iostream>

#include "flow.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: quorin_load_bench FILE\n";
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    quorin::txtFlow reader(argv[1]);
    const auto flow = reader.makeFlow();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << "arcs: " << flow->getEnum() << "  vertices: " << flow->getNnum()
              << "  load seconds: " << elapsed.count() << "\n";
  } catch (const quorin::RunEnded& end) {
    return end.status;
  }
  return 0;
}
