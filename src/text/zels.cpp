/*
 * Cuts, counts and cleans short texts, either through a wrapper that owns its string or through
 * free functions that edit the caller's string in place. The wrapper builds on those functions:
 * makearc splits and keyvalue_pair cuts at a colon, then both strip leftover punctuation with
 * remove_char. Splitting empties the wrapper it is called on, so code that still needs the text
 * splits a temporary copy. Bad input is handled in different ways: checkParentheses throws,
 * string2range ends the run, and makearc and splitPosition fall back to empty names or zeros.
 */
#include "text/zels.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "run_end.h"
#include "text/numbers.h"

namespace quorin {

namespace {

// Plain comparisons accept a negative char, which std::isspace must not be given, and do not
// depend on the locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Integer prefix of `text`, or 0 when there is none or it does not fit.
int intPrefixOrZero(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise be taken for a failure of this call.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // end == begin means no digits were found. The int limits are tested separately because long may
  // be wider. "12abc" gives 12, "abc" gives 0.
  if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

[[noreturn]] void invalidRange(const std::string& text) {
  endRun(std::cout, "  invalid range: " + text + "\n      should be: 2,5 or 2-5\n");
}

// A bound is one finite number and nothing else.
double rangeBound(const std::string& part, const std::string& text) {
  double value = 0.0;
  if (!parseReal(part, value, false)) invalidRange(text);
  return value;
}

}  // namespace

std::size_t countOccurrences(std::string_view text, std::string_view needle) {
  // An empty needle matches without moving the position forward, so the loop below would not end.
  if (needle.empty()) return 0;
  std::size_t count = 0;
  // Resumes after the whole match, which keeps occurrences apart: "aa" is found once in "aaa".
  for (std::size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + needle.size()))
    ++count;
  return count;
}

zelS::zelS(std::string text) : text_(std::move(text)) {}

std::string zelS::tostring() const { return text_; }

void zelS::print() const { std::cout << text_ << "\n" << std::flush; }

int zelS::countSubstring(const std::string& needle) const {
  const std::size_t count = countOccurrences(text_, needle);
  // Clamped, since a size_t count beyond INT_MAX would not survive the cast.
  return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Works on bare counts, so testLines can use it without building the statement's text. Once the
// counts are known to be equal, open == 0 means neither brace occurs.
const char* zelS::parenthesesProblem(std::size_t open, std::size_t close) {
  if (open != close) return " Parentheses '{}' are not balanced";
  if (open == 0) return " Parentheses '{}' should be present";
  return nullptr;
}

void zelS::checkParentheses() const {
  const char* problem =
      parenthesesProblem(countOccurrences(text_, "{"), countOccurrences(text_, "}"));
  if (problem != nullptr) throw ParenthesesError{problem};
}

zelS zelS::removeChar(char c) {
  remove_char(text_, c);
  return zelS(text_);
}

// "a,,b," gives "a", "" and "b": the loop stops when start reaches the end, so the last comma adds
// no token. An empty text gives no tokens.
std::vector<std::string> zelS::split(char delimiter) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < text_.size()) {
    const std::size_t pos = text_.find(delimiter, start);
    if (pos == std::string::npos) {
      tokens.push_back(text_.substr(start));
      break;
    }
    tokens.push_back(text_.substr(start, pos - start));
    start = pos + 1;
  }
  // Swapping with a temporary also releases the buffer, which clear() would normally keep.
  std::string().swap(text_);
  return tokens;
}

// "(A,B):2.5" splits at ':' into "(A,B)" and "2.5", then at ',' into "(A" and "B)", and loses its
// parentheses to give A, B and 2.5.
std::pair<std::pair<std::string, std::string>, double> zelS::makearc() const {
  std::vector<std::string> parts = zelS(text_).split(':');
  // Padding with empty strings makes index 1 valid when a separator is missing; an empty value
  // then converts to 0.
  parts.resize(std::max<std::size_t>(parts.size(), 2));
  std::vector<std::string> ends = zelS(parts[0]).split(',');
  ends.resize(std::max<std::size_t>(ends.size(), 2));
  remove_char(ends[0], '(');
  remove_char(ends[1], ')');
  const double value = std::strtod(parts[1].c_str(), nullptr);
  return {{ends[0], ends[1]}, value};
}

// Only the first colon divides, so later ones stay in the value. Without a colon the whole text
// serves as both key and value. "base: {2}" gives ("base", "2").
std::pair<std::string, std::string> zelS::keyvalue_pair() const {
  const std::size_t colon = text_.find(':');
  std::string key = colon == std::string::npos ? text_ : text_.substr(0, colon);
  std::string value = colon == std::string::npos ? text_ : text_.substr(colon + 1);
  // Done before the comparison, so " flowname" is still recognised and its value keeps single
  // blanks.
  remove_space(key);
  if (key == "flowname")
    reduce_space(value);
  else
    remove_space(value);
  remove_char(value, '{');
  remove_char(value, '}');
  return {key, value};
}

void remove_char(std::string& text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

void remove_chars(std::string& text, const std::string& chars) {
  for (const char c : chars) remove_char(text, c);
}

// Strips the whole leading run of `c`, not just one character, and empties a text made only of
// `c`. remove_last_char does the same at the end.
void remove_first_char(std::string& text, char c) {
  const std::size_t keep = text.find_first_not_of(c);
  text.erase(0, keep == std::string::npos ? text.size() : keep);
}

void remove_last_char(std::string& text, char c) {
  const std::size_t last = text.find_last_not_of(c);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void remove_first_chars(std::string& text, const std::string& chars) {
  const std::size_t keep = text.find_first_not_of(chars);
  text.erase(0, keep == std::string::npos ? text.size() : keep);
}

void remove_last_chars(std::string& text, const std::string& chars) {
  const std::size_t last = text.find_last_not_of(chars);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void remove_space(std::string& text) {
  text.erase(std::remove_if(text.begin(), text.end(), isSpace), text.end());
}

// Compacts in place: `out` cannot pass the character being read, so no unread character is
// overwritten. "\ta\n b" becomes " a b" and then "a b". Carriage returns and form feeds are kept,
// unlike in remove_space.
void reduce_space(std::string& text) {
  std::size_t out = 0;
  for (char c : text) {
    if (c == '\t' || c == '\v' || c == '\n') c = ' ';
    if (c == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = c;
  }
  text.resize(out);
  // Runs are already single blanks, so one removal at each end is enough. A text of one blank is
  // empty after the first, hence the second empty() test.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
}

std::string& ltrim(std::string& text, const std::string& chars) {
  remove_first_chars(text, chars);
  return text;
}

std::string& rtrim(std::string& text, const std::string& chars) {
  remove_last_chars(text, chars);
  return text;
}

// The inner call returns a reference to `text` itself, so both trims edit the same string.
// Trimming the end first leaves fewer characters to shift when the front is erased.
std::string& trim(std::string& text, const std::string& chars) {
  return ltrim(rtrim(text, chars), chars);
}

bool testCharInString(std::string text, char c) { return text.find(c) != std::string::npos; }

std::pair<int, int> splitPosition(std::string text) {
  if (text.find('.') == std::string::npos) return {0, 0};
  std::vector<std::string> parts = zelS(std::move(text)).split('.');
  // "5." yields one token, so the padding supplies the second part and the result is (5, 0). Parts
  // beyond the second are ignored: "1.2.3" gives (1, 2).
  parts.resize(std::max<std::size_t>(parts.size(), 2));
  return {intPrefixOrZero(parts[0]), intPrefixOrZero(parts[1])};
}

// A point or sign counts as a separator too, so "2.5,3" and "-1,2" are refused for having two,
// while "1e3-2e3" gives (1000, 2000). The bounds are not compared with each other.
std::pair<double, double> string2range(std::string text) {
  const auto separators = std::count_if(text.begin(), text.end(),
                                        [](char c) { return !isAlnum(c); });
  if (separators != 1) invalidRange(text);
  const char separator = *std::find_if(text.begin(), text.end(),
                                       [](char c) { return !isAlnum(c); });
  const std::vector<std::string> parts = zelS(text).split(separator);
  // Catches "2,", where split gives no second token. ",5" does give two, and its empty first part
  // is refused by rangeBound.
  if (parts.size() != 2) invalidRange(text);
  const double lower = rangeBound(parts[0], text);
  const double upper = rangeBound(parts[1], text);
  return {lower, upper};
}

std::vector<std::string> getKeyValues(std::multimap<std::string, std::string> map,
                                      const std::string& key) {
  std::vector<std::string> values;
  // An absent key gives an empty range and so an empty result.
  const auto range = map.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
  return values;
}

}  // namespace quorin
