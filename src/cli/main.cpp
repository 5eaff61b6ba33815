#include <iostream>

#include "cli/cli.h"
#include "run/output.h"

int main(int argc, char* argv[]) {
  // Standard output goes through StdoutGuard's own buffer; unsynchronised
  // standard streams keep standard error and input free of stdio locking.
  std::ios::sync_with_stdio(false);
  quorin::StdoutGuard output;
  return output.finish(quorin::runToStatus(argc, argv));
}
