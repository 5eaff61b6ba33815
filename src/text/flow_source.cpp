#include "text/flow_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "progress.h"

namespace quorin {

namespace {

// A descriptor opened here is closed here; standard input is left open.
class InputFile {
 public:
  explicit InputFile(const std::string& path)
      : fd_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
        owned_(path != "-") {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// Reads everything from `fd`; false on a read error.
bool readAll(int fd, std::string& text) {
  std::size_t filled = text.size();
  for (;;) {
    if (filled == text.size())
      text.resize(std::max({text.capacity(), 2 * filled, std::size_t{1} << 18}));
    const ssize_t got = ::read(fd, &text[filled], text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    progress::advance(static_cast<std::uint64_t>(got));
  }
  text.resize(filled);
  return true;
}

// Room for the whole file (and one byte more, where reading finds its end)
// saves regrowing the text; without it, the text grows as it is read.
void reserveUpTo(std::string& text, std::size_t size) {
  try {
    text.reserve(size);
  } catch (const std::exception&) {
  }
}

}  // namespace

FlowSource readFlowSource(const std::string& path) {
  FlowSource source;
  const InputFile file(path);
  struct stat info {};
  if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0 || S_ISDIR(info.st_mode)) {
    source.status = FlowSource::Status::cannotOpen;
    return source;
  }
  try {
    if (S_ISREG(info.st_mode)) {
      reserveUpTo(source.text, static_cast<std::size_t>(info.st_size) + 1);
      // Its bytes are read, then its lists parsed: about twice its size.
      progress::total(2 * static_cast<std::uint64_t>(info.st_size));
    }
    if (!readAll(file.fd(), source.text)) source.status = FlowSource::Status::cannotRead;
  } catch (const std::bad_alloc&) {
    source.status = FlowSource::Status::cannotRead;
  }
  if (source.status != FlowSource::Status::ok) std::string().swap(source.text);
  return source;
}

}  // namespace quorin
