#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace quorin {
namespace {

// The temporary file is removed unless release() is called after the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
    std::vector<char> pattern(path_.begin(), path_.end());
    pattern.push_back('\0');
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) return;
    path_.assign(pattern.data());
    // mkstemp creates the file for its owner only; a new file gets the
    // permissions that the umask leaves, like any file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, static_cast<mode_t>(0666 & ~mask));
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!released_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  bool write(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void release() { released_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool released_ = false;
};

}  // namespace

OutputFileError::OutputFileError(std::string path, int error)
    : std::runtime_error("cannot write " + path + ": " + std::strerror(error)),
      path_(std::move(path)),
      error_(error) {}

void writeOutputFile(const std::string& path, std::string_view text) {
  TemporaryFile temporary(path);
  if (!temporary.isOpen()) throw OutputFileError(path, errno);
  if (!temporary.write(text) || !temporary.close()) throw OutputFileError(path, errno);
  if (std::rename(temporary.path().c_str(), path.c_str()) != 0)
    throw OutputFileError(path, errno);
  temporary.release();
}

}  // namespace quorin
