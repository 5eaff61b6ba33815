// Ending a run early.  Every error of quorin prints its message and ends the
// run through endRun; main catches the signal and returns its status, so
// destructors run and tests can observe the end without losing the process.
#pragma once

#include <iosfwd>
#include <string>

namespace quorin {

// Thrown by endRun; carries the exit status of the process.
struct RunEnded {
  int status;
};

// Writes `message` to `out`, flushes the standard streams and ends the run
// with `status` (1 for errors, 0 for help and version).
[[noreturn]] void endRun(std::ostream& out, const std::string& message, int status = 1);

}  // namespace quorin
