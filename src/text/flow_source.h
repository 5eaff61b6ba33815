// Reading the bytes of a flow file into the text its statements are cut from.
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
// read failure.  A UTF-8 byte-order mark at the very start is skipped.  Of
// what follows, the text keeps every byte except line feeds, carriage
// returns and tabs, and except a "#" and the rest of its line: the lines of
// the file joined without separator, comments and empty lines dropped.
FlowSource readFlowSource(const std::string& path);

}  // namespace quorin
