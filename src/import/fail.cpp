#include "import/fail.h"

#include <iostream>
#include <string_view>

#include "run_end.h"

namespace quorin::importer {

void fail(const std::string& message) {
  endRun(std::cerr, "quorin-import: " + message + "\n", 1);
}

void failRow(std::size_t row, const std::string& message) {
  fail("row " + std::to_string(row) + ": " + message);
}

void warnRow(std::size_t row, const std::string& message) {
  // One write per warning: standard error is unbuffered, and a large,
  // inconsistent matrix warns once per pair.
  std::cerr << "quorin-import: warning: row " + std::to_string(row) + ": " + message + "\n";
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

}  // namespace quorin::importer
