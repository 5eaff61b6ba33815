#include "flow.h"

#include <iostream>
#include <string>

#include "number_text.h"

namespace quorin {

void endRun(std::ostream& out, const std::string& message, int status) {
  std::cout.flush();  // what the report printed so far comes before the message
  out << message;
  out.flush();
  throw RunEnded{status};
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
