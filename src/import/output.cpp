/*
 * Delivers finished text to standard output or to a named file, and turns a failure of either into
 * a call of fail() with the system's reason.
 */
#include "import/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "import/fail.h"
#include "output_file.h"

namespace quorin::importer {

void writeStandardOutput(const std::string& text) {
  // Standard output is buffered, so some write errors show only at the flush.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0)
    fail(std::string("error writing standard output: ") + std::strerror(errno));
}

void writeFileAtomically(const std::string& path, const std::string& text) {
  try {
    writeOutputFile(path, text);
  } catch (const OutputFileError& e) {
    fail("cannot write " + quoted(e.path()) + ": " + std::strerror(e.error()));
  }
}

}  // namespace quorin::importer
