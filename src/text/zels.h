// Text helpers of the flow-file reader: a string wrapper with splitting, key
// and value extraction and a brace check, and in-place string edits.
// Character classes are those of the "C" locale; bytes of 128 and above are
// neither whitespace nor alphanumeric.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin {

// Raised by zelS::checkParentheses; `message` is the text shown to the user.
struct ParenthesesError {
  std::string message;
};

class zelS {
 public:
  explicit zelS(std::string text);

  std::string tostring() const;
  void print() const;

  // Non-overlapping occurrences scanned from the left; 0 for an empty needle.
  int countSubstring(const std::string& needle) const;

  // Throws ParenthesesError unless the text holds as many "{" as "}" and at
  // least one of them.  Order and nesting are not examined.
  void checkParentheses() const;
  // The message checkParentheses raises for these counts, or null.
  static const char* parenthesesProblem(std::size_t open, std::size_t close);

  // Removes `c` from this text and returns a copy of the result.
  zelS removeChar(char c);

  // Tokens between delimiters, empty ones included, but no empty token after
  // a final delimiter.  Consumes the text: it is empty afterwards.
  std::vector<std::string> split(char delimiter);

  // "(first,second):value" as ((first, second), value).  Missing parts give
  // empty names or 0; it never fails.
  std::pair<std::pair<std::string, std::string>, double> makearc() const;

  // (key, value) around the first ":", whitespace removed from the key; the
  // value loses its whitespace (blanks reduced for "flowname") and braces.
  std::pair<std::string, std::string> keyvalue_pair() const;

 private:
  std::string text_;
};

// Non-overlapping occurrences of `needle`, scanning from the left; 0 for an
// empty needle.  The search skips ahead with memchr to the needle's first
// byte, so a scan costs little where that byte is rare.
std::size_t countOccurrences(std::string_view text, std::string_view needle);

void remove_char(std::string& text, char c);
void remove_chars(std::string& text, const std::string& chars);
void remove_first_char(std::string& text, char c);
void remove_last_char(std::string& text, char c);
// Removes the longest prefix (suffix) made of characters of `chars`.
void remove_first_chars(std::string& text, const std::string& chars);
void remove_last_chars(std::string& text, const std::string& chars);
void remove_space(std::string& text);
// Tabs, vertical tabs and line feeds become blanks, runs of blanks one blank,
// and a leading and a trailing blank go.
void reduce_space(std::string& text);

std::string& ltrim(std::string& text, const std::string& chars = " \t\n\v\f\r");
std::string& rtrim(std::string& text, const std::string& chars = " \t\n\v\f\r");
std::string& trim(std::string& text, const std::string& chars = " \t\n\v\f\r");

bool testCharInString(std::string text, char c);

// "a.b" as (a, b); (0, 0) without a ".".  A part that is missing, has no
// integer prefix or does not fit in an int gives 0.
std::pair<int, int> splitPosition(std::string text);

// "2,5" or "2-5" as (2, 5): exactly one non-alphanumeric separator and one
// finite number on each side of it, else the run ends with a message.
std::pair<double, double> string2range(std::string text);

// Values under `key` in insertion order.
std::vector<std::string> getKeyValues(std::multimap<std::string, std::string> map,
                                      const std::string& key);

}  // namespace quorin
