#include <exception>
#include <iostream>

#include "cli/cli.h"
#include "run_end.h"

int main(int argc, char* argv[]) {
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
