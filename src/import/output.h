// Delivering the flow file.
#pragma once

#include <string>

namespace quorin::importer {

// Writes `text` to standard output and flushes it; ends the run when the
// write fails.
void writeStandardOutput(const std::string& text);

// Writes `text` to `path` through the shared output-file routine,
// so that `path` either keeps its old content or receives the whole text.
// Ends the run when any step fails, leaving no temporary file behind.
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace quorin::importer
