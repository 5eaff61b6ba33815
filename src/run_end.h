// Ending a run early.  Every error of quorin prints its message and ends the
// run through endRun; main catches the signal and returns its status, so
// destructors run and tests can observe the end without losing the process.
#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>

namespace quorin {

// Thrown by endRun; carries the exit status of the process.
struct RunEnded {
  int status;
};

// Writes `message` to `out`, flushes the standard streams and ends the run
// with `status` (1 for errors, 0 for help and version).
[[noreturn]] void endRun(std::ostream& out, const std::string& message, int status = 1);

// Leaves the report out while it lives (-q, or results on standard output):
// std::cout discards what is written to it, while every message endRun
// writes to std::cout still reaches the destination std::cout had, so errors
// print as always.  One at a time.
class QuietReport {
 public:
  QuietReport();
  ~QuietReport();
  QuietReport(const QuietReport&) = delete;
  QuietReport& operator=(const QuietReport&) = delete;

  // Where std::cout wrote before: for output that must still be written.
  std::streambuf* destination() const { return destination_; }

 private:
  std::unique_ptr<std::streambuf> sink_;
  std::streambuf* destination_;
};

// For an error whose message is written in several pieces through the
// report's own printouts (the lists it shows) before endRun: while it lives,
// std::cout writes where a QuietReport would have let it, so that -q hides
// the report and never an error.  Does nothing when no QuietReport lives.
class ErrorText {
 public:
  ErrorText();
  ~ErrorText();
  ErrorText(const ErrorText&) = delete;
  ErrorText& operator=(const ErrorText&) = delete;

 private:
  std::streambuf* hidden_ = nullptr;  // the QuietReport's sink, restored at the end
};

}  // namespace quorin
