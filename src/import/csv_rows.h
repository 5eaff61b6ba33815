// Reading a CSV stream row by row.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace quorin::importer {

// Receives the rows of a table, blank rows left out.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // `row` counts every record and every blank line from 1, as a spreadsheet
  // numbers its rows.  The fields are stripped of surrounding whitespace and
  // live only during the call.
  virtual void row(std::size_t row, const std::vector<std::string_view>& fields) = 0;
};

// Reads `in` to its end as CSV (quoted fields, doubled quotes, CRLF or LF,
// a UTF-8 byte-order mark at the start) with the given field delimiter and
// hands each row to `sink`.  Returns the number of rows, blank ones
// included.  Ends the run on malformed quoting and on a read error;
// `inputName` names the input in that message.
std::size_t readCsv(std::FILE* in, char delimiter, const char* inputName, RowSink& sink);

}  // namespace quorin::importer
