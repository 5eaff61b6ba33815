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

#include <cmath>
#include <cstddef>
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

// ---- The text piece by piece -------------------------------------------------
// For a program that holds the results in parts (quorin-mpi): appending
// these pieces in the order below gives resultsText exactly.

// One vertex's numbers as the files write them; NaN where undefined.
struct VertexRow {
  int component = 0;  // 1-based id; 0 for a vertex without a component
  double potential = NAN;
  double scaled = NAN;
  double weight = NAN;
  int rank = 0;  // 0: none
  double se = NAN;
  double inconsistencyDeg = NAN;
};

// The row of vertices[k] of `component`.
VertexRow rowOf(const ComponentResult& component, std::size_t k);

// CSV and TSV: the header, then one row per vertex in index order; a vertex
// without a component has a default VertexRow.
char separatorOf(ResultsFormat format);
void appendTableHeader(std::string& out, char separator);
void appendTableRow(std::string& out, std::size_t index, std::string_view name, const VertexRow& row,
                    char separator);

// JSON: the opening (up to the list of components); each component as its
// opening, its vertices in order (`first` for the first of each list) and
// its closing; the end of the list of components with the opening of the
// isolated vertices; their names in index order; the closing.  Each piece
// throws ResultsTextError for text that is not valid UTF-8.
void appendJsonOpening(std::string& out, std::string_view flowName, const ResultSettings& settings);
// `size` is the component's number of vertices; its `vertices` are not read.
void appendJsonComponentOpening(std::string& out, const ComponentResult& component, std::size_t size,
                                bool first);
void appendJsonVertex(std::string& out, std::size_t index, std::string_view name, const VertexRow& row,
                      bool first);
void appendJsonComponentClosing(std::string& out);
void appendJsonComponentsClosing(std::string& out, bool anyComponent);
void appendJsonIsolated(std::string& out, std::size_t index, std::string_view name, bool first);
void appendJsonClosing(std::string& out);

// Throws the ResultsTextError appendJsonVertex would throw for this name.
void checkJsonName(std::size_t index, std::string_view name);

}  // namespace quorin
