#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "run/output.h"

namespace quorin {
namespace {

// Pieces smaller than, straddling and larger than the 64 KiB buffer arrive
// complete and in order.
TEST(FdOutput, WritesEveryPieceInOrder) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  FdOutput buffer(fileno(file));
  std::ostream out(&buffer);
  std::string expected;
  const auto put = [&](const std::string& piece) {
    out << piece;
    expected += piece;
  };
  for (int i = 0; i < 20000; ++i) put(std::to_string(i) + (i % 7 == 0 ? "\n" : " "));
  put(std::string(70000, 'x'));
  put("tail");
  put(std::string(65536, 'y'));
  out << 'z' << 1.5 << std::flush;
  expected += "z1.5";
  EXPECT_TRUE(out.good());
  EXPECT_EQ(buffer.error(), 0);

  std::rewind(file);
  std::string written(expected.size() + 1, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, expected);
}

// The first failed write is kept and the stream turns bad, whether the
// failure comes with a flush or with a full buffer.
TEST(FdOutput, KeepsTheFirstWriteError) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    FdOutput buffer(full);
    std::ostream out(&buffer);
    out << "small" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.error(), ENOSPC);
  }
  {
    FdOutput buffer(full);
    std::ostream out(&buffer);
    out << std::string(100000, 'x');
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.error(), ENOSPC);
  }
  ::close(full);

  const int closed = ::open("/dev/null", O_WRONLY);
  ::close(closed);
  FdOutput buffer(closed);
  std::ostream out(&buffer);
  out << "text" << std::flush;
  EXPECT_EQ(buffer.error(), EBADF);
}

}  // namespace
}  // namespace quorin
