// Reading the bytes of a flow file.
#pragma once

#include <string>

namespace quorin {

struct FlowSource {
  enum class Status { ok, cannotOpen, cannotRead };
  Status status = Status::ok;
  std::string text;  // empty unless status is ok
};

// Reads the file at `path`, or standard input for "-", to its end.  A
// directory cannot be opened; an I/O error or running out of memory is a
// read failure.  The text is the file's bytes as they are: its statements
// are found in them by scanStatements (text/list_ranges.h).
FlowSource readFlowSource(const std::string& path);

}  // namespace quorin
