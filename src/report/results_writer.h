// Results files: the results of a run as CSV, TSV or JSON, for spreadsheets,
// notebooks and other programs.  The writers read a Results value only.
//
// CSV and TSV: a header row, then one row per vertex in index order:
//   index,name,component,potential,scaled,weight,rank,se,inconsistency_deg
// Fields are quoted as RFC 4180 asks (a field holding the separator, a quote,
// CR or LF is enclosed in quotes, its quotes doubled), with a comma or a tab
// as the separator; lines end in LF.  Undefined values (NaN, no range, no
// standard errors, a vertex without a component) are empty fields.
//
// JSON: one object, { "flow", "settings", "components", "isolated" }; every
// undefined or non-finite number is null.  Text must be valid UTF-8: a name
// that is not is refused with ResultsTextError rather than altered.
//
// Numbers are written in full: the shortest text that reads back to the same
// double.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "solve/results.h"

namespace quorin {

enum class ResultsFormat { csv, tsv, json };

// A result that cannot be written in the asked format.
class ResultsTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "csv", "tsv" or "json" (exactly); nothing for any other word.
std::optional<ResultsFormat> formatNamed(std::string_view word);

// The format the extension of `path` names (".csv", ".tsv", ".json", in any
// case); nothing for any other path.
std::optional<ResultsFormat> formatOfPath(std::string_view path);

// The whole results text.  Throws ResultsTextError for JSON with text that is
// not valid UTF-8.
std::string resultsText(const Results& results, ResultsFormat format);

// Writes resultsText to `out`.
void writeResults(std::ostream& out, const Results& results, ResultsFormat format);

}  // namespace quorin
