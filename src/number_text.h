// Fast text forms of numbers for large reports.  appendNumber writes exactly
// what a standard stream with default settings writes for the same value
// (doubles as "%g" with six significant digits), so a report may be built in
// a string and written in one piece without changing a byte.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorin {

template <typename Number>
void appendNumber(std::string& out, Number value) {
  static_assert(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>);
  char buffer[40];
  std::to_chars_result done{};
  if constexpr (std::is_floating_point_v<Number>) {
    done = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                         std::chars_format::general, 6);
  } else {
    done = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  out.append(buffer, static_cast<std::size_t>(done.ptr - buffer));
}

// The shortest text that reads back (strtod, Python float, a spreadsheet) to
// the same double, for results files.  Non-finite values are written "nan",
// "inf" and "-inf" (never "-nan").
inline void appendShortest(std::string& out, double value) {
  if (value != value) {
    out += "nan";
    return;
  }
  char buffer[40];
  const std::to_chars_result done = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(done.ptr - buffer));
}

// Right-aligns `text` in a field of `width` characters, as a stream width does;
// a longer text is written whole.
inline void appendPadded(std::string& out, std::string_view text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
}

template <typename Number>
void appendPaddedNumber(std::string& out, Number value, int width) {
  std::string text;
  appendNumber(text, value);
  appendPadded(out, text, width);
}

}  // namespace quorin
