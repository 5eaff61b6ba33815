// Command line and run sequence.
#pragma once

#include <cxxopts.hpp>

namespace quorin {

// Declares the options and parses the command line.  Ends the run itself for
// a call without arguments, help, version, a missing -f and parser errors.
// Words it does not consume are moved to argv[1..k], in order, so that the
// call line of the report echoes argv as it stands after parsing.
cxxopts::ParseResult parse(int argc, char* argv[]);

// The whole run; returns the exit status of a completed run.
int run(int argc, char* argv[]);

}  // namespace quorin
