// Ending a run of quorin-import with a message on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorin::importer {

// Prints "quorin-import: MESSAGE" and ends the run with status 1.
[[noreturn]] void fail(const std::string& message);

// The same for a fault found in row `row` of the input (rows count from 1).
[[noreturn]] void failRow(std::size_t row, const std::string& message);

// Prints "quorin-import: warning: row ROW: MESSAGE"; the run goes on.
void warnRow(std::size_t row, const std::string& message);

// A name or a field quoted for a message.
std::string quoted(std::string_view text);

}  // namespace quorin::importer
