#include "flow.h"

#include <iostream>

namespace quorin {

void endRun(std::ostream& out, const std::string& message, int status) {
  std::cout.flush();  // what the report printed so far comes before the message
  out << message;
  out.flush();
  throw RunEnded{status};
}

void cprint(const std::vector<int>& items, const std::string& sep) {
  std::cout << "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) std::cout << sep;
    std::cout << items[i];
  }
  std::cout << "}";
}

}  // namespace quorin
