/*
 * Gives std::cout a buffer that passes its bytes to ::write and keeps the first errno. Small
 * pieces gather in 64 KiB; overflow, xsputn and sync empty it through drain, which hands the bytes
 * to writeAll. Once error_ is set nothing more is written, and finish turns it into status 1.
 */
#include "run/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace quorin {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

}  // namespace

FdOutput::FdOutput(int fd) : fd_(fd), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdOutput::writeAll(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      // EINTR leaves error_ at 0, so the loop tries the same bytes again; another errno ends it.
      if (errno != EINTR) error_ = errno;
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

bool FdOutput::drain() {
  const bool ok = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (error_ != 0 || !drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// Large pieces bypass the buffer; small ones are copied into it.
std::streamsize FdOutput::xsputn(const char* data, std::streamsize count) {
  if (error_ != 0) return 0;
  const auto size = static_cast<std::size_t>(count);
  // With 65000 of 65536 bytes used, 600 more do not fit: the buffer is drained first, which keeps
  // the order, and then takes them.
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, size);
    pbump(static_cast<int>(count));
    return count;
  }
  if (!drain()) return 0;
  if (size >= buffer_.size()) return writeAll(data, size) ? count : 0;
  std::memcpy(pptr(), data, size);
  pbump(static_cast<int>(count));
  return count;
}

int FdOutput::sync() { return error_ == 0 && drain() ? 0 : -1; }

// output_ is declared before previous_, so it is built before std::cout is pointed at it.
StdoutGuard::StdoutGuard() : output_(STDOUT_FILENO), previous_(std::cout.rdbuf(&output_)) {}

StdoutGuard::~StdoutGuard() { std::cout.rdbuf(previous_); }

int StdoutGuard::finish(int status) {
  std::cout.flush();
  if (output_.error() == 0) return status;
  std::cerr << "quorin: error writing standard output: " << std::strerror(output_.error()) << "\n";
  return 1;
}

}  // namespace quorin
