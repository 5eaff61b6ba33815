// Writing an output file: the one routine every program of quorin uses for a
// file the user names with -o.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorin {

// A failed write; path() and error() (an errno value) let each program word
// its own message.  what() reads "cannot write PATH: REASON".
class OutputFileError : public std::runtime_error {
 public:
  OutputFileError(std::string path, int error);
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

// Writes `text` to the file `path`, whole or not at all: a temporary file
// beside `path` is written and renamed to it, so that on any failure `path`
// keeps its old content and no temporary file is left behind.
// Throws OutputFileError when any step fails.
void writeOutputFile(const std::string& path, std::string_view text);

}  // namespace quorin
