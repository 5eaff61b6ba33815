// Command line and run sequence.
#pragma once

#include <cxxopts.hpp>

#include <string>

namespace quorin {

// The value type of the numeric options (-n, -b).  The whole option word
// must be the number: the parser's own conversion reads a number prefix and
// would silently take "2,5" as 2.
struct NumberArg {
  double value = 0.0;
};

// Found by argument-dependent lookup from the option parser; throws the
// parser's "failed to parse" error for anything but a number alone.
void parse_value(const std::string& text, NumberArg& number);

// Declares the options and parses the command line.  Ends the run itself for
// a call without arguments, help, version, a missing -f and parser errors.
// Words it does not consume are moved to argv[1..k], in order, so that the
// call line of the report echoes argv as it stands after parsing.
cxxopts::ParseResult parse(int argc, char* argv[]);

// The whole run; returns the exit status of a completed run.
int run(int argc, char* argv[]);

// The whole run, ended however it ends: returns the status of a completed
// run or of an ended one, and reports any other exception as
// "quorin: WHAT" on standard error with status 1.  Never exits the process.
int runToStatus(int argc, char* argv[]);

}  // namespace quorin
