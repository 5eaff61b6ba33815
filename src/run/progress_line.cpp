/*
 * Decides whether a run shows progress, and draws the line. A stage() call draws at once and
 * zeroes the counts, so total() has to come after it. From then on advance() adds to the atomic
 * counts and now and then lets show() redraw, which limits the rate by the clock. The mutex covers
 * the drawing and the step's name.
 */
#include "run/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorin {

bool wantsProgress(const Options& s, bool leader) {
  if (!leader || s.noProgress) return false;
  if (s.progress) return true;
  // The report, or the results of -o -, on the same screen.
  const bool outputOnScreen = (!s.quiet || s.output == "-") && ::isatty(STDOUT_FILENO) != 0;
  return ::isatty(STDERR_FILENO) != 0 && !outputOnScreen;
}

ProgressLine::ProgressLine(int fd, bool terminal) : fd_(fd), terminal_(terminal) { progress::install(this); }

ProgressLine::~ProgressLine() {
  // Uninstalled before the erase, so that no later progress call draws the line again.
  progress::install(nullptr);
  clear();
}

std::string ProgressLine::text(const char* stage, std::uint64_t done, std::uint64_t total, double seconds) {
  std::string line = "quorin: ";
  line += stage;
  char number[64];
  // 50 of 200 gives " 25%"; a total of 0, meaning unknown, or a finished step gives no share.
  if (total > 0 && done < total) {
    const double share = done >= total ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
    std::snprintf(number, sizeof number, " %.0f%%", share);
    line += number;
  }
  std::snprintf(number, sizeof number, " (%.0f s)", seconds);
  return line + number;
}

void ProgressLine::stage(const char* what) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only the pointer is kept, so the text must outlive its use here, as a literal does.
  stage_ = what;
  done_ = 0;
  total_ = 0;
  show(true);
}

void ProgressLine::total(std::uint64_t amount) { total_ = amount; }

// The clock is read on every 64th call only, or for a large step: the
// solver reports each component, and a flow may have millions.
void ProgressLine::advance(std::uint64_t amount) {
  done_ += amount;
  // fetch_add returns the old count, so calls 1, 65, 129 and so on pass, as does a step of 4096 or
  // more.
  if ((calls_.fetch_add(1) & 63) != 0 && amount < 4096) return;
  // A thread that finds the line being drawn skips its turn rather than hold up the work.
  const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) show(false);
}

void ProgressLine::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_ && onScreen_) writeAll("\r\033[K");
  onScreen_ = false;
}

void ProgressLine::show(bool newStage) {
  if (stage_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  const auto interval = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
  if (!newStage && now - shownAt_ < interval) return;
  shownAt_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = text(stage_, done_, total_, seconds);
  // The line may be shorter than the last one; the closing escape erases what is left of it.
  writeAll(terminal_ ? "\r" + line + "\033[K" : line + "\n");
  onScreen_ = true;
}

// A failed write loses a progress line and nothing else.
void ProgressLine::writeAll(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t wrote = ::write(fd_, bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    at += static_cast<std::size_t>(wrote);
  }
}

}  // namespace quorin
