// The output-file routine against every kind of thing a path can name.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorin {
namespace {

namespace fs = std::filesystem;

const std::string kText = "flowname: {new};\n";

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of throwing. On a named pipe the call blocks until a writer opens it, then reads
// until the writers have closed it.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream closes at the end of its statement, so the text is on disk before the mode
// changes. The chmod is needed because the umask limits the mode at creation and an existing file
// would keep its old one; it also lets the text go in before a mode such as 0444 forbids writing.
void put(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// Follows symbolic links, so a link reports its target's mode. The mask drops the file type and
// keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Lists one level only: links appear under their own names, and the contents of subfolders need a
// call of their own.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A fresh folder per test, removed afterwards; the umask is fixed so that
// the mode of new files is known.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string; afterwards it
    // holds the folder's real name.
    std::string pattern = (fs::path(::testing::TempDir()) / "quorin_output_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // With 022 a file requested as 0666 comes out as 0644. umask returns the mask it replaces,
    // which TearDown puts back because the mask belongs to the whole process.
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  mode_t oldMask_ = 0;
};

// One case: what the folder holds, the name written to, the errno expected
// (0 for success), and what must hold afterwards (the folder's names are
// always checked, so that no temporary file stays behind).
struct Case {
  const char* what;
  std::function<void(const fs::path&)> setup;
  // Relative to the case's folder. An empty name is passed on as an empty path, not as the folder
  // itself.
  std::string name;
  int error;
  std::set<std::string> namesAfter;
  // May be null when the error and the folder's names already say everything.
  std::function<void(const fs::path&)> check;
};

// No room is left in such a name: a temporary name made by adding even one character to it would
// exceed the limit.
const std::string kLongName(255, 'n');  // as long as a file name may be

const Case kCases[] = {
    {"a new file gets the umask's mode", [](const fs::path&) {}, "out.flow", 0, {"out.flow"},
     [](const fs::path& d) {
       EXPECT_EQ(contentOf(d / "out.flow"), kText);
       EXPECT_EQ(modeOf(d / "out.flow"), 0644u);
     }},
    {"a private file stays private", [](const fs::path& d) { put(d / "out.flow", "old", 0600); },
     "out.flow", 0, {"out.flow"},
     [](const fs::path& d) {
       EXPECT_EQ(contentOf(d / "out.flow"), kText);
       EXPECT_EQ(modeOf(d / "out.flow"), 0600u);
     }},
    {"a longer old file is replaced whole",
     [](const fs::path& d) { put(d / "out.flow", std::string(1000, 'x'), 0640); }, "out.flow", 0,
     {"out.flow"},
     [](const fs::path& d) {
       // Compares the whole content: overwriting the 1000 old bytes without truncating would leave
       // 983 of them after the 17 new ones.
       EXPECT_EQ(contentOf(d / "out.flow"), kText);
       EXPECT_EQ(modeOf(d / "out.flow"), 0640u);
     }},
    {"a symbolic link is followed and stays",
     [](const fs::path& d) {
       // 0600 differs from the 0644 a new file gets, so the later mode check can tell a kept mode
       // from a default one.
       put(d / "target.flow", "old", 0600);
       fs::create_symlink("target.flow", d / "link.flow");
     },
     "link.flow", 0, {"link.flow", "target.flow"},
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "link.flow"));
       EXPECT_EQ(contentOf(d / "target.flow"), kText);
       EXPECT_EQ(modeOf(d / "target.flow"), 0600u);
     }},
    {"a chain of relative links across folders",
     [](const fs::path& d) {
       fs::create_directory(d / "a");
       fs::create_directory(d / "b");
       put(d / "b" / "t.flow", "old");
       // A relative target is resolved from the folder that holds the link: first leads to
       // a/middle, and from a, ../b/t.flow leads to b/t.flow. Resolving it from the top folder or
       // the working directory would miss the file.
       fs::create_symlink("../b/t.flow", d / "a" / "middle");
       fs::create_symlink("a/middle", d / "first");
     },
     "first", 0, {"a", "b", "first"},
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "first"));
       EXPECT_TRUE(fs::is_symlink(d / "a" / "middle"));
       EXPECT_EQ(contentOf(d / "b" / "t.flow"), kText);
       // The case's own list of names covers only the top folder, so a temporary file left beside
       // the real target in b would show up only here.
       EXPECT_EQ(namesIn(d / "b"), std::set<std::string>{"t.flow"});
     }},
    {"a link to a file that does not exist yet creates it",
     [](const fs::path& d) { fs::create_symlink("new.flow", d / "link.flow"); }, "link.flow", 0,
     {"link.flow", "new.flow"},
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "link.flow"));
       EXPECT_EQ(contentOf(d / "new.flow"), kText);
     }},
    {"a hard link is split: the other name keeps the old content",
     [](const fs::path& d) {
       put(d / "a.flow", "old", 0600);
       fs::create_hard_link(d / "a.flow", d / "b.flow");
     },
     "a.flow", 0, {"a.flow", "b.flow"},
     [](const fs::path& d) {
       EXPECT_EQ(contentOf(d / "a.flow"), kText);
       // Both names shared one inode. The old text here shows that a.flow now names a new file,
       // since writing into the shared inode would have changed both.
       EXPECT_EQ(contentOf(d / "b.flow"), "old");
       EXPECT_EQ(modeOf(d / "a.flow"), 0600u);
     }},
    {"a name of 255 bytes", [](const fs::path& d) { put(d / kLongName, "old"); }, kLongName, 0,
     {kLongName}, [](const fs::path& d) { EXPECT_EQ(contentOf(d / kLongName), kText); }},
    {"an empty name", [](const fs::path&) {}, "", ENOENT, {}, nullptr},
    {"a folder that does not exist", [](const fs::path&) {}, "missing/out.flow", ENOENT, {},
     nullptr},
    {"a folder", [](const fs::path& d) { fs::create_directory(d / "sub"); }, "sub", EISDIR,
     {"sub"}, nullptr},
    {"a loop of links",
     [](const fs::path& d) {
       // Each link names the other, so resolution never reaches a file and must end with ELOOP.
       fs::create_symlink("b", d / "a");
       fs::create_symlink("a", d / "b");
     },
     "a", ELOOP, {"a", "b"}, nullptr},
    {"a socket is opened, not replaced",
     [](const fs::path& d) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = (d / "sock").string();
       // sun_path is a small fixed array. The strict comparison leaves at least one byte of the
       // zeroed struct as the terminator.
       ASSERT_LT(path.size(), sizeof address.sun_path);
       std::copy(path.begin(), path.end(), address.sun_path);
       ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       // Closing the descriptor does not remove the name that bind created, so a socket without a
       // listener stays in the folder; opening it gives ENXIO.
       close(fd);
     },
     "sock", ENXIO, {"sock"},
     [](const fs::path& d) { EXPECT_TRUE(fs::is_socket(d / "sock")); }},
};

TEST_F(OutputFileTest, EachKindOfPath) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Every case gets an empty folder under the same name, removed at the end of the loop, so
    // namesAfter needs to list only what the case itself makes.
    const fs::path dir = dir_ / "case";
    fs::create_directory(dir);
    c.setup(dir);
    const std::string path = c.name.empty() ? "" : (dir / c.name).string();
    // Stays 0 when nothing is thrown, which is how a case expects success. Exceptions of other
    // types are not caught and fail the test.
    int error = 0;
    try {
      writeOutputFile(path, kText);
    } catch (const OutputFileError& e) {
      error = e.error();
      // The error carries the path as the caller gave it, even where links were followed.
      EXPECT_EQ(e.path(), path);
    }
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(namesIn(dir), c.namesAfter);
    if (c.check) c.check(dir);
    fs::remove_all(dir);
  }
}

// A text given in pieces is written in their order; a piece maker that
// fails part-way leaves the old file whole and no temporary file, on a
// regular file as on a link to one.
TEST_F(OutputFileTest, TextInPieces) {
  const std::vector<std::string> pieces = {"idxin: {0", ",1", "};\n"};
  // Each call returns a new piece maker with its own position, so one write does not use up the
  // pieces of the next. An empty view marks the end of the text, hence no piece may be empty. The
  // views point into pieces, which outlives the writes.
  const auto piecesThen = [&pieces](bool fail) {
    return [&pieces, fail, next = std::size_t{0}]() mutable -> std::string_view {
      if (next == pieces.size()) {
        // Thrown on the fourth call, after all three pieces have been handed out.
        if (fail) throw std::runtime_error("no more");
        return {};
      }
      return pieces[next++];
    };
  };
  const fs::path file = dir_ / "r.csv";
  writeOutputFile(file.string(), piecesThen(false));
  EXPECT_EQ(contentOf(file), "idxin: {0,1};\n");
  fs::create_symlink("r.csv", dir_ / "link.csv");
  for (const char* name : {"r.csv", "link.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(writeOutputFile((dir_ / name).string(), piecesThen(true)), std::runtime_error);
    EXPECT_EQ(contentOf(file), "idxin: {0,1};\n");
    EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"r.csv", "link.csv"}));
  }
}

TEST_F(OutputFileTest, NamedPipeIsWrittenNotReplaced) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing normally waits for a reader, so the reader needs its own thread. It
  // sees the end of the text when the writer closes the pipe, and received may be read only after
  // the join.
  std::thread reader([&] { received = contentOf(fifo); });
  writeOutputFile(fifo.string(), kText);
  reader.join();
  EXPECT_EQ(received, kText);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"pipe"});
}

TEST_F(OutputFileTest, DeviceNodeIsWrittenNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root; skipped";
  const fs::path node = dir_ / "null";
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
  writeOutputFile(node.string(), kText);
  struct stat status {};
  // lstat looks at the node itself. Had a new file been renamed over it, this would be a regular
  // file and the device check would fail.
  ASSERT_EQ(lstat(node.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(status.st_rdev, makedev(1, 3));
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"null"});
}

// Points descriptor 1 at `fd` for its lifetime.
class StandardOutputAt {
 public:
  // The old descriptor must be duplicated before dup2 overwrites it; the initialiser runs before
  // the body, which ensures that. Keep expectations outside the object's scope, because a message
  // printed meanwhile would go to the redirected output.
  explicit StandardOutputAt(int fd) : saved_(dup(1)) { dup2(fd, 1); }
  ~StandardOutputAt() {
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(OutputFileTest, StandardOutputInAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    const StandardOutputAt redirected(ends[1]);
    // No reader thread is needed here: the 17 bytes fit in the pipe's buffer, so the write returns
    // at once.
    writeOutputFile("/dev/stdout", kText);
  }
  // Descriptor 1 is already restored, so this closes the last write end. If nothing was written,
  // the read below then returns 0 instead of blocking.
  close(ends[1]);
  std::string received(100, '\0');
  received.resize(static_cast<std::size_t>(read(ends[0], received.data(), received.size())));
  close(ends[0]);
  EXPECT_EQ(received, kText);
}

// `> file` and `>> file` redirections: the file is written through the
// descriptor, never replaced by a file of the same name.
TEST_F(OutputFileTest, StandardOutputRedirectedToAFile) {
  for (const bool append : {false, true}) {
    const fs::path file = dir_ / "redirected";
    put(file, "before\n");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // As in the shell, opening with O_TRUNC empties the file before the write, while O_APPEND
    // keeps "before\n" in front of the new text.
    const int fd = open(file.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
    {
      const StandardOutputAt redirected(fd);
      writeOutputFile("/dev/stdout", kText);
    }
    close(fd);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The same inode shows that the existing file was written to; a replacement under the same
    // name would have another one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contentOf(file), append ? "before\n" + kText : kText);
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"redirected"});
  }
}

// A write that fails half-way (the file size limit) leaves the old file
// and no temporary file.
TEST_F(OutputFileTest, FailedWriteKeepsTheOldFile) {
  const fs::path file = dir_ / "out.flow";
  put(file, "old");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards. The 100000 bytes
  // pass 4096 part-way through the write.
  small.rlim_cur = 4096;
  struct sigaction ignore {};
  // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG instead,
  // so it must be ignored before the limit is set and restored only after the limit is lifted.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGXFSZ, &ignore, &previous);
  setrlimit(RLIMIT_FSIZE, &small);
  int error = 0;
  try {
    writeOutputFile(file.string(), std::string(100000, 'x'));
  } catch (const OutputFileError& e) {
    error = e.error();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(contentOf(file), "old");
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"out.flow"});
}

// A write-protected file is refused as the shell's `>` refuses it and kept;
// a privileged writer may replace it, as it may with `>`.  As root, the
// unprivileged case runs in a child that has become nobody.
TEST_F(OutputFileTest, WriteProtectedFile) {
  const fs::path file = dir_ / "r.csv";
  put(file, "old", 0444);
  // Returns the errno, or 0 for success, so that the child can pass it on as its exit status.
  const auto writeAs = [&]() -> int {
    try {
      writeOutputFile(file.string(), kText);
    } catch (const OutputFileError& e) {
      return e.error();
    }
    return 0;
  };
  if (geteuid() == 0) {
    // The folder goes to the unprivileged user too, so that creating files in it is allowed and
    // the refusal can come only from the file's own 0444 mode.
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The group must change first, since setuid gives up the right to change it. 255 reports a
    // failed switch and cannot be taken for EACCES. _exit keeps the child from running the
    // parent's exit handlers or the rest of the test.
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? writeAs() : 255);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"r.csv"});
    EXPECT_EQ(writeAs(), 0);
    EXPECT_EQ(contentOf(file), kText);
  } else {
    EXPECT_EQ(writeAs(), EACCES);
    EXPECT_EQ(contentOf(file), "old");
  }
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"r.csv"});
}

// A run ended by a signal while it writes leaves no temporary file: a
// child writes large files in a loop until the signal ends it.
TEST_F(OutputFileTest, SignalDuringTheWriteRemovesTheTemporaryFile) {
  // 8 MiB makes each write long enough for a signal to be likely to land inside it; the three
  // delays try different moments.
  const std::string text(8 << 20, 'x');
  const fs::path file = dir_ / "out.flow";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const int delayMs : {5, 20, 60}) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (;;) writeOutputFile(file.string(), text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(child, signal);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // The child must die of the signal itself: a normal exit, even after tidying up, would hide
      // the interruption from its parent.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
      // No file at all is also right, because the signal may come before the first write is
      // complete.
      const std::set<std::string> names = namesIn(dir_);
      EXPECT_TRUE(names.empty() || names == std::set<std::string>{"out.flow"})
          << strsignal(signal) << " after " << delayMs << " ms left " << *names.rbegin();
      fs::remove(file);
    }
  }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// Names that lead to one file to be replaced are the same; files written in
// place, and names of different files, are not.
TEST_F(OutputFileTest, SameOutputFile) {
  put(dir_ / "r.csv", "old");
  fs::create_symlink("r.csv", dir_ / "link.svg");
  fs::create_hard_link(dir_ / "r.csv", dir_ / "hard.csv");
  // This folder must exist for sub/../new.svg to be a valid way to name new.svg.
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("new.csv", dir_ / "dangling.svg");
  const std::string d = dir_.string();
  struct Pair {
    std::string a, b;
    bool same;
  };
  // Inode numbers alone cannot decide these: new.csv does not exist, yet dangling.svg leads to it,
  // while a.svg and b.svg are both absent and still differ. /dev/null does not match even itself,
  // being written in place.
  const Pair pairs[] = {
      {d + "/r.csv", d + "/r.csv", true},
      {d + "/r.csv", d + "/link.svg", true},
      {d + "/hard.csv", d + "/r.csv", true},
      {d + "/new.svg", d + "/sub/../new.svg", true},
      {d + "/new.csv", d + "/dangling.svg", true},
      {d + "/r.csv", d + "/new.svg", false},
      {d + "/a.svg", d + "/b.svg", false},
      {d + "/r.csv", d + "/sub", false},
      {"/dev/null", "/dev/null", false},
  };
  // Both orders are tried because the answer must not depend on which path comes first.
  for (const Pair& p : pairs) {
    EXPECT_EQ(sameOutputFile(p.a, p.b), p.same) << p.a << " and " << p.b;
    EXPECT_EQ(sameOutputFile(p.b, p.a), p.same) << p.b << " and " << p.a;
  }
}

}  // namespace
}  // namespace quorin
