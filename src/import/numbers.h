// Numbers in the cells of a table and in the written flow file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorin::importer {

// The whole text as one finite decimal number, as a spreadsheet writes it:
// an optional sign ("+" too), digits with an optional point, an optional
// exponent.  Surrounding whitespace is allowed; anything else is not.
std::optional<double> parseNumber(std::string_view text);

// A number as parseNumber reads it, or a fraction P/Q of two such numbers
// with Q not zero and a finite quotient.
std::optional<double> parseRatio(std::string_view text);

// Whether a flow value survives quorin's single-precision storage without
// becoming infinite.
bool fitsFlowValue(double value);

// Whether a flow value other than 0 stays a normal single-precision number,
// neither 0 nor subnormal, when quorin reads the text written for it.
bool keepsFlowValue(double value);

// Appends the shortest decimal text that reads back as exactly `value`.
void appendNumber(std::string& out, double value);

// `value` with six significant digits, for messages.
std::string shortNumber(double value);

}  // namespace quorin::importer
