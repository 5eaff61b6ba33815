#include "text/flow_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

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

// Bytes that the joined text never keeps.
constexpr std::array<bool, 256> droppedBytes() {
  std::array<bool, 256> dropped{};
  for (const unsigned char c : {'\n', '\r', '\t', '#'}) dropped[c] = true;
  return dropped;
}

// Joins `size` bytes onto `text` as readFlowSource describes; `inComment`
// carries an open comment from one piece of the file to the next.
void appendBytes(const char* bytes, std::size_t size, bool& inComment, std::string& text) {
  static constexpr std::array<bool, 256> kDropped = droppedBytes();
  const std::size_t start = text.size();
  text.resize(start + size);
  char* out = &text[start];
  const char* p = bytes;
  const char* const end = bytes + size;
  while (p < end) {
    if (inComment) {
      const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (lineEnd == nullptr) break;
      p = static_cast<const char*>(lineEnd) + 1;
      inComment = false;
    }
    // Every byte is stored, and the output moves on only past kept ones.
    for (; p < end; ++p) {
      const char c = *p;
      *out = c;
      out += !kDropped[static_cast<unsigned char>(c)];
      if (c == '#') {
        inComment = true;
        break;
      }
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
}

// Reads everything from `fd`; false on a read error.
bool readAll(int fd, std::string& text) {
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::vector<char> chunk(std::size_t{1} << 18);
  std::size_t filled = 0;
  bool atStart = true;
  bool inComment = false;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data() + filled, chunk.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
    const bool atEnd = got == 0;
    // A pipe may hand over the first bytes one by one.
    if (atStart && filled < 3 && !atEnd) continue;
    std::size_t skip = 0;
    if (atStart && filled >= 3 && std::memcmp(chunk.data(), kByteOrderMark, 3) == 0) skip = 3;
    atStart = false;
    appendBytes(chunk.data() + skip, filled - skip, inComment, text);
    filled = 0;
    if (atEnd) return true;
  }
}

// Room for the whole file saves regrowing the text.  Comments are dropped,
// so a file too large for the memory at hand may still give a small text:
// without the room, the text grows as it is read.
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
    if (S_ISREG(info.st_mode)) reserveUpTo(source.text, static_cast<std::size_t>(info.st_size));
    if (!readAll(file.fd(), source.text)) source.status = FlowSource::Status::cannotRead;
  } catch (const std::bad_alloc&) {
    source.status = FlowSource::Status::cannotRead;
  }
  if (source.status != FlowSource::Status::ok) std::string().swap(source.text);
  return source;
}

}  // namespace quorin
