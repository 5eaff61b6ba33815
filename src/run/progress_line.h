// The progress line of a long run, on standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "progress.h"
#include "run/options.h"

namespace quorin {

// Whether the run shows a progress line: --no-progress never, --progress
// always; by default when standard error is a terminal and nothing but
// messages goes to a terminal on standard output (it is redirected, or -q
// sets the report aside and no -o - writes the results there), so that the
// line never breaks into the report or the results.  Only the leader
// (rank 0) speaks.
bool wantsProgress(const Options& s, bool leader);

// Shows the step a run is in, how far it has come where the step knows
// (reading the flow file, solving), and the seconds since the run began.
// On a terminal one line is rewritten in place, at most ten times a second,
// and erased when the meter ends or clear() is called; elsewhere each new
// step writes a line, and a step at most one line a second.  Installs
// itself for its lifetime.
class ProgressLine : public progress::Meter {
 public:
  // `fd` is where the line goes: standard error.
  ProgressLine(int fd, bool terminal);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void stage(const char* what) override;
  void total(std::uint64_t amount) override;
  void advance(std::uint64_t amount) override;
  void clear() override;

  // The text of the line: "quorin: STEP[ P%] (S s)", the share while the
  // step's work is known and not all done.
  static std::string text(const char* stage, std::uint64_t done, std::uint64_t total, double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  void show(bool newStage);
  void writeAll(const std::string& bytes);

  const int fd_;
  const bool terminal_;
  const Clock::time_point start_ = Clock::now();
  std::mutex mutex_;  // one writer at a time; guards the fields below
  const char* stage_ = nullptr;
  bool onScreen_ = false;
  Clock::time_point shownAt_ = start_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint32_t> calls_{0};
};

}  // namespace quorin
