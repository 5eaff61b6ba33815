// The whole run of quorin-import.
#pragma once

namespace quorin::importer {

// Returns the exit status of a completed run; every error ends the run
// through fail() instead.
int run(int argc, const char* const argv[]);

}  // namespace quorin::importer
