// quorin's run on one process: the run sequence with the flow held whole.
#pragma once

#include "run/options.h"

namespace quorin {

// The whole run, ended however it ends: returns the status of a completed
// run or of an ended one, and reports any other exception as
// "quorin: WHAT" on standard error with status 1.  Never exits the process.
int runToStatus(int argc, char* argv[]);

}  // namespace quorin
