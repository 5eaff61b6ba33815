// Command line of quorin-import.
#pragma once

#include <string>

namespace quorin::importer {

enum class Form { pairs, scores, matrix };

struct Options {
  std::string input;        // a file name, or "-" for standard input
  std::string output;       // empty: standard output
  Form form = Form::pairs;
  bool header = false;      // the first row is a header (pairs, scores)
  bool hasName = false;
  std::string name;         // the flow name when hasName
  std::string aggregate;    // "sum", "average" or empty (none written)
  char delimiter = ',';
};

// Parses the words after the program name.  Ends the run itself for help,
// version and every mistake on the command line.
Options parseOptions(int argc, const char* const argv[]);

}  // namespace quorin::importer
