#include <exception>
#include <iostream>

#include "cli/cli.h"
#include "run_end.h"

int main(int argc, char* argv[]) {
  // The report is written through iostreams only; unsynchronised streams
  // keep large reports (the order-preservation test is quadratic) fast.
  std::ios::sync_with_stdio(false);
  try {
    return quorin::run(argc, argv);
  } catch (const quorin::RunEnded& end) {
    return end.status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quorin: " << e.what() << "\n";
    return 1;
  }
}
