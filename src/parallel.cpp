/*
 * Fixes the thread count at its first use, from environment or hardware.
 */
#include "parallel.h"

#include <cstdlib>

namespace quorin {
namespace {

int configuredThreads() {
  if (const char* text = std::getenv("QUORIN_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Rejects "", "8x" and "0" alike; an overflowing number clamps to LONG_MAX and fails too.
    if (end != text && *end == '\0' && value >= 1 && value <= 1024) return static_cast<int>(value);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

int threadCount() {
  static const int count = configuredThreads();
  return count;
}

}  // namespace quorin
