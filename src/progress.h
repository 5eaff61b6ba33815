// How far the long steps of a run have come, for a progress line.  A run
// that shows one installs a meter for its lifetime; the steps report to it
// through the free functions here, which cost an atomic load and nothing
// more when no meter is installed.  advance may be called from any thread.
#pragma once

#include <cstdint>

namespace quorin::progress {

class Meter {
 public:
  virtual ~Meter() = default;
  // A new step begins: `what` is a literal naming it; nothing is done of it.
  virtual void stage(const char* what) = 0;
  // The step's work in all (0: unknown), and `amount` more of it done.
  virtual void total(std::uint64_t amount) = 0;
  virtual void advance(std::uint64_t amount) = 0;
  // Takes the line off the terminal before other text is written there.
  virtual void clear() = 0;
};

// The meter the steps report to, or none (nullptr).  The caller keeps it
// alive while it is installed.
void install(Meter* meter);

void stage(const char* what);
void total(std::uint64_t amount);
void advance(std::uint64_t amount);
void clear();

}  // namespace quorin::progress
