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

// ---- The text as a stream ---------------------------------------------------
// For a program that holds the results in parts (quorin-mpi, whose ranks
// write the file in turns): the text piece by piece, in the file's order.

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

// Appends a results text to `out` in the order of the file:
//   begin                 the header row, or the JSON object's opening;
//   component, vertex...  (JSON) each component's opening, then its vertices;
//   vertex...             (CSV, TSV) every vertex's row, in index order;
//   isolated...           the vertices without a component: their names
//                         (JSON), or their rows, in index order with the
//                         others (CSV, TSV);
//   end                   the closing.
// A component or the list of components closes by itself where the next
// part begins.  A process that writes part of a text begun elsewhere first
// says where the text stands (resume*).  Pieces of JSON throw
// ResultsTextError for text that is not valid UTF-8.
class ResultsStream {
 public:
  explicit ResultsStream(ResultsFormat format) : format_(format) {}

  void begin(std::string& out, std::string_view flowName, const ResultSettings& settings);
  // `size` is the component's number of vertices; its `vertices` are not read.
  void component(std::string& out, const ComponentResult& component, std::size_t size);
  void vertex(std::string& out, std::size_t index, std::string_view name, const VertexRow& row);
  // Closes the open component (JSON), for a process that hands on the text.
  void closeComponent(std::string& out);
  void isolated(std::string& out, std::size_t index, std::string_view name);
  // Closes the list of components and opens that of the isolated vertices
  // (JSON), for a process that hands on the text.
  void openIsolated(std::string& out);
  void end(std::string& out);

  // The text stands in the list of components (with components before it
  // or not), inside a component (with vertices of it before or not), or in
  // the list of isolated vertices (with names before or not).
  void resumeComponents(bool before) {
    part_ = Part::components;
    anyComponent_ = before;
  }
  void resumeVertices(bool before) {
    part_ = Part::vertices;
    anyVertex_ = before;
  }
  void resumeIsolated(bool before) {
    part_ = Part::isolated;
    anyIsolated_ = before;
  }

 private:
  enum class Part { components, vertices, isolated };
  bool json() const { return format_ == ResultsFormat::json; }
  char separator() const { return format_ == ResultsFormat::tsv ? '\t' : ','; }

  ResultsFormat format_;
  Part part_ = Part::components;
  bool anyComponent_ = false;
  bool anyVertex_ = false;
  bool anyIsolated_ = false;
};

// Throws the ResultsTextError the stream would throw for this name.
void checkJsonName(std::size_t index, std::string_view name);

}  // namespace quorin
