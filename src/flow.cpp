#include "flow.h"

#include <iostream>
#include <string>

#include "number_text.h"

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

void cprint(const std::vector<int>& items, const std::string& sep) {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += sep;
    appendNumber(text, items[i]);
    if (text.size() > (1u << 16)) {  // a list may hold millions of indices
      std::cout << text;
      text.clear();
    }
  }
  text += '}';
  std::cout << text;
}

}  // namespace quorin
