/*
 * Forwards progress reports to one shared, swappable meter, or drops them.
 */
#include "progress.h"

#include <atomic>

namespace quorin::progress {
namespace {

std::atomic<Meter*> installed{nullptr};

}  // namespace

void install(Meter* meter) { installed.store(meter); }

void stage(const char* what) {
  // A single load keeps test and call on one pointer, even if install() runs between them.
  if (Meter* meter = installed.load()) meter->stage(what);
}

void total(std::uint64_t amount) {
  if (Meter* meter = installed.load()) meter->total(amount);
}

void advance(std::uint64_t amount) {
  if (Meter* meter = installed.load()) meter->advance(amount);
}

void clear() {
  if (Meter* meter = installed.load()) meter->clear();
}

}  // namespace quorin::progress
