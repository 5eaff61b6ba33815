// Shared pieces of the fuzz targets: silenced standard streams and a flow
// file written from the fuzzer's bytes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

namespace quorin::fuzz {

// Accepts and drops everything, so that every report is still formatted.
class NullOutput : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Points standard output and error at a NullOutput for the whole process
// and makes standard input empty (a flow file named "-" or /dev/stdin must
// not wait for the terminal).
inline void silenceStandardStreams() {
  static NullOutput sink;
  std::cout.rdbuf(&sink);
  std::cerr.rdbuf(&sink);
  const int devnull = ::open("/dev/null", O_RDONLY);
  if (devnull >= 0) {
    ::dup2(devnull, STDIN_FILENO);
    ::close(devnull);
  }
}

// The path of this process's flow file, in a fresh temporary folder.
inline const std::string& flowPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorin-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return folder + "/input.flow";
  }();
  return path;
}

// Replaces the flow file by `size` bytes from `data`.
inline void writeFlowFile(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(flowPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(flowPath().c_str());
    std::abort();
  }
}

}  // namespace quorin::fuzz
