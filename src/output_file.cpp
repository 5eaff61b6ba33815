#include "output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

namespace quorin {
namespace {

// Symbolic links followed in a row before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;

// The signals that end a run by default and after which no temporary file
// may stay behind; SIGXFSZ is the one the file size limit (ulimit -f)
// raises part-way through the write.
constexpr std::array<int, 4> kCleanupSignals{SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// What a signal handler may read: the temporary file's name while one
// exists.  A path longer than PATH_MAX cannot be created, so the buffer
// always holds it.
char gTemporaryName[PATH_MAX];
volatile sig_atomic_t gTemporaryArmed = 0;
struct sigaction gPreviousActions[kCleanupSignals.size()];

extern "C" void removeTemporaryAndResignal(int signal) {
  if (gTemporaryArmed) unlink(gTemporaryName);
  for (std::size_t k = 0; k < kCleanupSignals.size(); ++k)
    if (kCleanupSignals[k] == signal) sigaction(signal, &gPreviousActions[k], nullptr);
  // Delivered once the handler returns, with the action the program had.
  raise(signal);
}

// Blocks the cleanup signals for its lifetime (in the calling thread), so
// that creating, renaming or removing the temporary file and recording it
// happen together.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Installs the cleanup handler for its lifetime on each cleanup signal that
// the program does not ignore (a run started with SIGHUP ignored stays so).
class CleanupHandlers {
 public:
  CleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndResignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t k = 0; k < kCleanupSignals.size(); ++k) {
      sigaction(kCleanupSignals[k], nullptr, &gPreviousActions[k]);
      installed_[k] = gPreviousActions[k].sa_handler != SIG_IGN;
      if (installed_[k]) sigaction(kCleanupSignals[k], &action, nullptr);
    }
  }
  ~CleanupHandlers() {
    for (std::size_t k = 0; k < kCleanupSignals.size(); ++k)
      if (installed_[k]) sigaction(kCleanupSignals[k], &gPreviousActions[k], nullptr);
  }
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;

 private:
  std::array<bool, kCleanupSignals.size()> installed_{};
};

bool writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const TextPieces& pieces) {
  for (std::string_view piece = pieces(); !piece.empty(); piece = pieces())
    if (!writeAll(fd, piece)) return false;
  return true;
}

// The folder part of `path` with its final "/", or "" for a bare name.
std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

std::string readLink(const std::string& link, const std::string& reported) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) throw OutputFileError(reported, errno);
  if (static_cast<std::size_t>(n) == buffer.size()) throw OutputFileError(reported, ENAMETOOLONG);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Whether the link `link` is a process's descriptor (/proc/self/fd/1, which
// /dev/stdout names): its target is an open file, not a name to replace.
bool isDescriptorLink(const std::string& link) {
  struct statfs folder {};
  const std::string name = folderOf(link);
  return statfs(name.empty() ? "." : name.c_str(), &folder) == 0 &&
         folder.f_type == PROC_SUPER_MAGIC;
}

// The name that a chain of symbolic links starting at `path` ends in; the
// last name need not exist.  Empty when the chain passes through a
// process's descriptor.  Errors are reported under `path`.
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0) {
      if (errno == ENOENT) return current;
      throw OutputFileError(path, errno);
    }
    if (!S_ISLNK(status.st_mode)) return current;
    if (hops == kMaxLinkHops) throw OutputFileError(path, ELOOP);
    if (isDescriptorLink(current)) return {};
    std::string target = readLink(current, path);
    current = target.front() == '/' ? std::move(target) : folderOf(current) + target;
  }
}

// Whether `file` is the file standard output is open on (/dev/stdout, or
// the name of the file standard output was redirected to): it is written
// through descriptor 1, after what the program wrote there, never over it
// nor in its place.
bool isStandardOutput(const struct stat& file) {
  struct stat standardOutput {};
  return fstat(STDOUT_FILENO, &standardOutput) == 0 && standardOutput.st_dev == file.st_dev &&
         standardOutput.st_ino == file.st_ino;
}

void writeDescriptor(int fd, const std::string& path, const TextPieces& text) {
  if (!writeAll(fd, text)) throw OutputFileError(path, errno);
}

// Writes to what `path` names without replacing it.
void writeDirectly(const std::string& path, const TextPieces& text, bool append) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
  if (fd < 0) throw OutputFileError(path, errno);
  bool written = false;
  try {
    written = writeAll(fd, text);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const int writeError = errno;
  if (!written) {
    ::close(fd);
    throw OutputFileError(path, writeError);
  }
  if (::close(fd) != 0) throw OutputFileError(path, errno);
}

// The temporary file beside the target; removed unless renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    std::string pattern = folderOf(target) + ".quorin-XXXXXX";
    if (pattern.size() >= sizeof gTemporaryName) {
      error_ = ENAMETOOLONG;
      return;
    }
    const SignalsBlocked blocked;
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    std::memcpy(gTemporaryName, pattern.c_str(), pattern.size() + 1);
    gTemporaryArmed = 1;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    const SignalsBlocked blocked;
    if (gTemporaryArmed) unlink(gTemporaryName);
    gTemporaryArmed = 0;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // errno of a failed creation, 0 once the file exists.
  int error() const { return error_; }
  int fd() const { return fd_; }

  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

  bool renameTo(const std::string& target) {
    const SignalsBlocked blocked;
    if (std::rename(gTemporaryName, target.c_str()) != 0) return false;
    gTemporaryArmed = 0;
    return true;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The permission bits a new file gets: what the umask leaves of 0666.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Replaces the regular file (or creates the file) `target`; `old` is the
// file replaced, or null.  A write-protected file is refused as the shell's
// `>` refuses it (a privileged writer may write it).  Errors are reported
// under `path`.
void replaceFile(const std::string& path, const std::string& target, const struct stat* old,
                 const TextPieces& text) {
  if (old != nullptr && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    throw OutputFileError(path, errno);
  const CleanupHandlers handlers;
  TemporaryFile temporary(target);
  if (temporary.error() != 0) throw OutputFileError(path, temporary.error());
  if (old != nullptr) {
    // Only a privileged writer may give the file away; others keep it.
    if (fchown(temporary.fd(), old->st_uid, old->st_gid) != 0) errno = 0;
    if (fchmod(temporary.fd(), old->st_mode & 07777) != 0) throw OutputFileError(path, errno);
  } else if (fchmod(temporary.fd(), newFileMode()) != 0) {
    throw OutputFileError(path, errno);
  }
  if (!writeAll(temporary.fd(), text) || !temporary.close() || !temporary.renameTo(target))
    throw OutputFileError(path, errno);
}

// The name `path` would create, absolute, once its links and its folder are
// resolved; empty where it cannot be told (the write would fail anyway).
std::string resolvedNewName(const std::string& path) {
  std::string target;
  try {
    target = followLinks(path);
  } catch (const OutputFileError&) {
    return {};
  }
  if (target.empty()) return {};
  const std::string folder = folderOf(target);
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                   &std::free);
  if (!real) return {};
  return std::string(real.get()) + "/" + target.substr(folder.size());
}

}  // namespace

bool sameOutputFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool firstExists = stat(a.c_str(), &first) == 0;
  const bool secondExists = stat(b.c_str(), &second) == 0;
  if (firstExists || secondExists)
    return firstExists && secondExists && S_ISREG(first.st_mode) && !isStandardOutput(first) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  const std::string name = resolvedNewName(a);
  return !name.empty() && name == resolvedNewName(b);
}

OutputFileError::OutputFileError(std::string path, int error)
    : std::runtime_error("cannot write " + path + ": " + std::strerror(error)),
      path_(std::move(path)),
      error_(error) {}

void writeOutputFile(const std::string& path, std::string_view text) {
  writeOutputFile(path, wholeText(text));
}

void writeOutputFile(const std::string& path, const TextPieces& text) {
  if (path.empty()) throw OutputFileError(path, ENOENT);
  // What the program has written to standard output comes first, wherever
  // else a name of the same file leads.
  std::cout.flush();
  struct stat followed {};
  const bool exists = stat(path.c_str(), &followed) == 0;
  if (!exists && errno != ENOENT) throw OutputFileError(path, errno);
  if (exists && isStandardOutput(followed)) return writeDescriptor(STDOUT_FILENO, path, text);
  if (exists && !S_ISREG(followed.st_mode)) return writeDirectly(path, text, false);
  const std::string target = followLinks(path);
  // A regular file reached through a process's descriptor (standard output
  // redirected to a file) is written as the descriptor would be.
  if (target.empty()) return writeDirectly(path, text, true);
  if (!exists) return replaceFile(path, target, nullptr, text);
  // The chain must end in the very file found; if it changed meanwhile,
  // replacing it could replace the wrong one.
  struct stat reached {};
  if (lstat(target.c_str(), &reached) != 0 || reached.st_dev != followed.st_dev ||
      reached.st_ino != followed.st_ino)
    throw OutputFileError(path, EAGAIN);
  replaceFile(path, target, &followed, text);
}

}  // namespace quorin
