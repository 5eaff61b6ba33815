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

// The folder for the flow file: TMPDIR if set, else /dev/shm (memory, no
// disk writes for each input) where it exists, else /tmp.
inline std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

// The path of this process's flow file, in a fresh temporary folder.
inline const std::string& flowPath() {
  static const std::string path = [] {
    std::string folder = temporaryFolder() + "/quorin-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return folder + "/input.flow";
  }();
  return path;
}

// Removes the flow file and its folder when the process exits normally.
inline void removeFlowFileAtExit() {
  flowPath();
  std::atexit([] {
    const std::string& path = flowPath();
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
  });
}

// Replaces the flow file by `size` bytes from `data`.  The old file is
// removed rather than truncated: ext4 writes a truncated and rewritten file
// to disk when it is closed.
inline void writeFlowFile(const std::uint8_t* data, std::size_t size) {
  ::unlink(flowPath().c_str());
  std::FILE* file = std::fopen(flowPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(flowPath().c_str());
    std::abort();
  }
}

}  // namespace quorin::fuzz
