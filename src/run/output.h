// Standard output with its write errors kept.
#pragma once

#include <streambuf>
#include <vector>

namespace quorin {

// A buffered stream buffer that writes to a file descriptor and remembers
// the errno of the first failed write.  After a failure it accepts nothing
// more, so the stream that uses it turns bad.  It never writes on its own
// destruction: the owner flushes through the stream.
class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd);

  // errno of the first failed write, 0 while every write succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool drain();
  bool writeAll(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// Points std::cout at an FdOutput on descriptor 1 for its lifetime, and
// back at the previous buffer when it ends.
class StdoutGuard {
 public:
  StdoutGuard();
  ~StdoutGuard();
  StdoutGuard(const StdoutGuard&) = delete;
  StdoutGuard& operator=(const StdoutGuard&) = delete;

  // Flushes standard output.  When anything could not be written, reports
  // "quorin: error writing standard output: REASON" on standard error and
  // returns 1; otherwise returns `status`.
  int finish(int status);

 private:
  FdOutput output_;
  std::streambuf* previous_;
};

}  // namespace quorin
