// Command line of quorin-import.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorin::importer {

enum class Form { pairs, scores, matrix };

// One entry of --columns: a field number counted from 1, or a header name.
struct ColumnEntry {
  std::size_t number = 0;  // 0: the entry is `name`
  std::string name;
};

struct Options {
  std::string input;        // a file name, or "-" for standard input
  std::string output;       // empty: standard output
  Form form = Form::pairs;
  bool header = false;      // the first row is a header (pairs, scores)
  bool hasName = false;
  std::string name;         // the flow name when hasName
  std::string aggregate;    // "sum", "average" or empty (none written)
  char delimiter = ',';
  std::vector<ColumnEntry> columns;         // empty: the form reads the fields in order
  std::vector<std::string> missing{""};     // cell texts that mean "not compared"
};

// Parses the words after the program name.  Ends the run itself for help,
// version and every mistake on the command line.
Options parseOptions(int argc, const char* const argv[]);

}  // namespace quorin::importer
