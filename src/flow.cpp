#include "flow.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "number_text.h"
#include "progress.h"

namespace quorin {
namespace {

// The destination of std::cout while a QuietReport lives, else null.
std::streambuf* quietDestination = nullptr;

class DiscardingOutput : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

void endRun(std::ostream& out, const std::string& message, int status) {
  progress::clear();  // a progress line on the same screen goes first
  std::cout.flush();  // what the report printed so far comes before the message
  if (&out == &std::cout && quietDestination != nullptr) {
    std::ostream destination(quietDestination);
    destination << message;
    destination.flush();
  } else {
    out << message;
    out.flush();
  }
  throw RunEnded{status};
}

QuietReport::QuietReport()
    : sink_(std::make_unique<DiscardingOutput>()), destination_(std::cout.rdbuf(sink_.get())) {
  quietDestination = destination_;
}

QuietReport::~QuietReport() {
  std::cout.rdbuf(destination_);
  quietDestination = nullptr;
}

std::string verdictLine(int component, const SolverFacts& facts) {
  const std::string head = "quorin: component " + std::to_string(component);
  switch (facts.status) {
    case SolveStatus::converged: return {};
    case SolveStatus::notConverged:
      return head + " did not converge: " + facts.message + "; its potentials are approximate\n";
    case SolveStatus::failed: return head + " could not be solved: " + facts.message + "; its potentials are not usable\n";
  }
  return {};
}

ErrorText::ErrorText() {
  if (quietDestination != nullptr) hidden_ = std::cout.rdbuf(quietDestination);
}

ErrorText::~ErrorText() {
  if (hidden_ != nullptr) std::cout.rdbuf(hidden_);
}

// Written through a fixed buffer, number by number with to_chars: a list
// may hold a hundred million indices, and a string append per number would
// cost more than converting it.
void cprint(const std::vector<int>& items, const std::string& sep) {
  constexpr std::size_t kFlushAt = 1u << 16;
  std::vector<char> chunk(kFlushAt + 64 + sep.size());
  char* at = chunk.data();
  *at++ = '{';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) at = std::copy(sep.begin(), sep.end(), at);
    at = std::to_chars(at, chunk.data() + chunk.size(), items[i]).ptr;
    if (static_cast<std::size_t>(at - chunk.data()) > kFlushAt) {
      std::cout.write(chunk.data(), at - chunk.data());
      at = chunk.data();
    }
  }
  *at++ = '}';
  std::cout.write(chunk.data(), at - chunk.data());
}

}  // namespace quorin
