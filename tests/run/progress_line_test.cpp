#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "progress.h"
#include "run/progress_line.h"
#include "run_end.h"

namespace quorin {
namespace {

TEST(ProgressLine, Text) {
  struct Case {
    std::uint64_t done, total;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {45, 100, 12.4, "quorin: solving 45% (12 s)"},
      {0, 0, 0.2, "quorin: solving (0 s)"},         // the work is not known
      {100, 100, 3.0, "quorin: solving (3 s)"},      // all done: the next step follows
      {7, 3, 3.0, "quorin: solving (3 s)"},          // more done than announced
      {2, 3, 1.5, "quorin: solving 67% (2 s)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine::text("solving", c.done, c.total, c.seconds), c.text);
}

// What a meter writes to a pipe while `body` runs with it installed.
template <typename Body>
std::string written(bool terminal, Body body) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  {
    ProgressLine line(ends[1], terminal);
    body();
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  return text;
}

TEST(ProgressLine, OffATerminalEachStepWritesALine) {
  const std::string text = written(false, [] {
    progress::stage("reading the flow file");
    progress::total(1000);
    for (int i = 0; i < 1000; ++i) progress::advance(1);  // within a second: no line
    progress::stage("solving");
  });
  EXPECT_EQ(text, "quorin: reading the flow file (0 s)\nquorin: solving (0 s)\n");
}

TEST(ProgressLine, OnATerminalRewrittenAndErased) {
  const std::string text = written(true, [] {
    progress::stage("solving");
    progress::stage("printing the report");
  });
  EXPECT_EQ(text,
            "\rquorin: solving (0 s)\033[K"
            "\rquorin: printing the report (0 s)\033[K"
            "\r\033[K");
}

// A message that ends the run takes the line off the screen first.
TEST(ProgressLine, ErasedBeforeAMessageEndsTheRun) {
  const std::string text = written(true, [] {
    progress::stage("solving");
    try {
      endRun(std::cerr, "");
    } catch (const RunEnded&) {
    }
    progress::advance(1);
  });
  EXPECT_EQ(text, "\rquorin: solving (0 s)\033[K\r\033[K");
}

TEST(ProgressLine, NothingHappensWithoutAMeter) {
  progress::stage("solving");
  progress::total(10);
  progress::advance(10);
  progress::clear();
  // A meter that has ended is no longer installed.
  EXPECT_EQ(written(false, [] {}), "");
  progress::stage("solving");
}

TEST(ProgressLine, WantedByTheOptions) {
  Options s;
  s.progress = true;
  EXPECT_TRUE(wantsProgress(s, true));
  EXPECT_FALSE(wantsProgress(s, false)) << "only the leader speaks";
  s.noProgress = true;
  EXPECT_FALSE(wantsProgress(s, true)) << "--no-progress wins";
}

}  // namespace
}  // namespace quorin
