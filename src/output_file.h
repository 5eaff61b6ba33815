// Writing an output file: the one routine every program of quorin uses for a
// file the user names with -o (or any other option naming a file to write).
#pragma once

#include <functional>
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

// Writes `text` to the file `path`, following what the path names:
//  - a regular file, or a path where nothing exists yet, is replaced whole or
//    not at all: a temporary file with a short name (it fits whatever the
//    length of the target's name) is written in the same folder and renamed
//    over it.  A replaced file keeps its permission bits (and, where the
//    writer may, its owner and group); a new file gets those the umask
//    leaves.  On any failure, and on SIGINT, SIGTERM or SIGHUP during the
//    write, the temporary file is removed and `path` keeps its old content.
//  - a symbolic link is followed (also through chains and to a target that
//    does not exist yet) and its target is replaced as above; the link stays.
//  - a file with several hard links is replaced like any regular file, so
//    the name written to gets the new content and the other names keep the
//    old one: writing in place would lose the whole-or-nothing guarantee.
//  - anything else that exists (a device such as /dev/null, a named pipe,
//    a socket, a terminal) is opened and written directly; so is a regular
//    file reached only through a process's descriptor (/dev/stdout when
//    standard output is redirected to a file), which is appended to, as
//    the descriptor would be written.
// Throws OutputFileError when any step fails; an empty path fails with
// ENOENT.
void writeOutputFile(const std::string& path, std::string_view text);

// Whether writing `a` and then `b` would leave only the second: both name
// one existing regular file (through any links) or, where neither exists
// yet, the same new name once links and folders are resolved.  Files
// written in place (devices, pipes, standard output) never count: both
// texts reach them in turn.
bool sameOutputFile(const std::string& a, const std::string& b);

// A text given piece by piece, for one too large to hold whole: each call
// returns the next piece, valid until the next call; an empty piece ends
// the text.
using TextPieces = std::function<std::string_view()>;

// `text` as a single piece; it must outlive the pieces.
inline TextPieces wholeText(std::string_view text) {
  return [text, given = false]() mutable -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
}

// The same, written as `pieces` gives the text.  An exception from `pieces`
// fails the write as any failed step does, and reaches the caller.
void writeOutputFile(const std::string& path, const TextPieces& pieces);

}  // namespace quorin
