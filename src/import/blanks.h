// Whitespace as the flow-file reader sees it: the six whitespace characters
// of the "C" locale.
#pragma once

#include <string_view>

namespace quorin::importer {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace quorin::importer
