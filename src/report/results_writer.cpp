/*
 * Turns a run's results into CSV, TSV or JSON text. resultsText drives a ResultsStream through its
 * beginning, the vertices and the end, while the stream remembers in part_ and its any flags where
 * the text stands, so that commas and closing brackets land in the right place. The append helpers
 * hold the syntax and keep no state of their own. Tables walk the vertices by index; JSON walks
 * the components and then the isolated vertices. In JSON, text that is not valid UTF-8 ends the
 * writing with an exception, and pieces appended before it stay in the caller's string.
 */
#include "report/results_writer.h"

#include <cctype>
#include <cmath>
#include <ostream>
#include <vector>

#include "number_text.h"

namespace quorin {
namespace {

// ---- Numbers ---------------------------------------------------------------

// A defined value in full; NaN (undefined) writes nothing.
void appendTableNumber(std::string& out, double value) {
  // Only NaN is left out: an infinity still reaches appendShortest here, whereas JSON turns it
  // into null.
  if (!std::isnan(value)) appendShortest(out, value);
}

void appendJsonNumber(std::string& out, double value) {
  // JSON has no literal for NaN or the infinities.
  if (std::isfinite(value)) {
    appendShortest(out, value);
  } else {
    out += "null";
  }
}

void appendJsonNumber(std::string& out, const std::optional<double>& value) {
  // An empty optional travels as NaN, which the overload above writes as null.
  appendJsonNumber(out, value ? *value : NAN);
}

// ---- Tables ------------------------------------------------------------------

bool needsQuotes(std::string_view text, char separator) {
  // Only the separator in use counts: the name a,b is quoted in a CSV file but stays bare in a TSV
  // file.
  for (const char c : text)
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void appendTableField(std::string& out, std::string_view text, char separator) {
  if (!needsQuotes(text, separator)) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    // Doubles an inner quote, so a"b becomes "a""b" with the enclosing quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Where each vertex sits: its component's position in results.components
// and its position in that component; -1 for isolated vertices.
struct Place {
  int component = -1;
  int local = -1;
};

std::vector<Place> placesOf(const Results& results) {
  // Every entry starts at -1, so a vertex that no component lists keeps it and streamTable writes
  // it as isolated. The vertex numbers index this vector unchecked and must lie below
  // names.size().
  std::vector<Place> places(results.names.size());
  for (std::size_t c = 0; c < results.components.size(); ++c) {
    const std::vector<int>& vertices = results.components[c].vertices;
    for (std::size_t k = 0; k < vertices.size(); ++k)
      places[static_cast<std::size_t>(vertices[k])] = {static_cast<int>(c), static_cast<int>(k)};
  }
  return places;
}

// A vector that is empty or too short gives NaN, which later prints as an empty field or null.
double entryOr(const std::vector<double>& values, std::size_t k) {
  return k < values.size() ? values[k] : NAN;
}

// ---- JSON --------------------------------------------------------------------

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a
// valid one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
  // numbers.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // low and high bound the second byte only. Narrowing them rejects E0 80 80 (overlong), ED A0 80
  // (the surrogate U+D800) and F4 90 80 80 (U+110000), whose bytes would otherwise look well
  // formed.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end. A three-byte lead at
  // i = 1 in a text of 3 bytes gives 4 > 3 and is refused.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// `what` names the text for the message when it is not valid UTF-8.
void appendJsonString(std::string& out, std::string_view text, const std::string& what) {
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  // The step is the length of the whole sequence, so text[i] is a lead byte on each pass and a
  // continuation byte is never tested for escaping.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Length(text, i);
    if (length == 0) {
      // The position counts bytes from 1, not characters: a bad byte after one two-byte letter is
      // reported as byte 3.
      throw ResultsTextError(what + " is not valid UTF-8 (byte " + std::to_string(i + 1) +
                             "), which JSON requires; write CSV or TSV instead");
    }
    const char c = text[i];
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (code < 0x20 || code == 0x7F) {
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
}

std::string vertexWhat(std::size_t v) { return "the name of vertex " + std::to_string(v); }

void appendJsonSettings(std::string& out, const ResultSettings& settings) {
  out += "  \"settings\": {\"aggregation\": ";
  appendJsonString(out, settings.aggregation, "the aggregation");
  out += ", \"base\": ";
  appendJsonNumber(out, settings.base);
  out += ", \"flownorm\": ";
  appendJsonNumber(out, settings.flownorm);
  out += ", \"range\": ";
  // An infinite end becomes null inside the brackets, which stays distinct from the bare null for
  // no range.
  if (settings.range) {
    out += '[';
    appendJsonNumber(out, settings.range->first);
    out += ", ";
    appendJsonNumber(out, settings.range->second);
    out += ']';
  } else {
    out += "null";
  }
  out += ", \"logflow\": ";
  out += settings.logflow ? "true" : "false";
  out += "},\n";
}

// The order of the columns must match the order in which appendTableRow writes its fields.
void appendTableHeader(std::string& out, char separator) {
  const char* const columns[] = {"index", "name", "component", "potential", "scaled",
                                 "weight", "rank", "se", "inconsistency_deg"};
  for (const char* column : columns) {
    if (column != columns[0]) out += separator;
    out += column;
  }
  out += '\n';
}

void appendTableRow(std::string& out, std::size_t index, std::string_view name, const VertexRow& row,
                    char sep) {
  appendNumber(out, index);
  out += sep;
  appendTableField(out, name, sep);
  out += sep;
  if (row.component == 0) {
    // With the two separators already written this makes eight, hence nine fields as in the
    // header, the last seven empty.
    out.append(6, sep);
  } else {
    appendNumber(out, row.component);
    out += sep;
    appendTableNumber(out, row.potential);
    out += sep;
    appendTableNumber(out, row.scaled);
    out += sep;
    appendTableNumber(out, row.weight);
    out += sep;
    if (row.rank > 0) appendNumber(out, row.rank);
    out += sep;
    appendTableNumber(out, row.se);
    out += sep;
    appendTableNumber(out, row.inconsistencyDeg);
  }
  out += '\n';
}

// Leaves the components array open and ends without a newline: the first component brings its own,
// and an empty list closes on the same line.
void appendJsonOpening(std::string& out, std::string_view flowName, const ResultSettings& settings) {
  out += "{\n  \"flow\": ";
  appendJsonString(out, flowName, "the flow name");
  out += ",\n";
  appendJsonSettings(out, settings);
  out += "  \"components\": [";
}

// Leaves the vertices array open; appendJsonComponentClosing ends both the array and the object.
void appendJsonComponentOpening(std::string& out, const ComponentResult& component, std::size_t size,
                                bool first) {
  out += first ? "\n" : ",\n";
  out += "    {\"id\": ";
  appendNumber(out, component.id);
  out += ", \"size\": ";
  appendNumber(out, size);
  out += ", \"arcs\": ";
  appendNumber(out, component.arcs);
  out += ", \"solver\": ";
  appendJsonString(out, component.solver.method, "the solver name");
  out += ", \"residual\": ";
  appendJsonNumber(out, component.solver.residual);
  // Written only for a component that did not converge, so that the
  // results of every converged run read as before.
  if (component.solver.status != SolveStatus::converged) out += ", \"converged\": false";
  out += ",\n     \"inconsistency_deg\": ";
  appendJsonNumber(out, component.inconsistencyDeg);
  out += ", \"critical_5_deg\": ";
  // Without critical values both fields are still written, as null.
  appendJsonNumber(out, component.critical ? component.critical->at5 : NAN);
  out += ", \"critical_10_deg\": ";
  appendJsonNumber(out, component.critical ? component.critical->at10 : NAN);
  out += ", \"sigma\": ";
  appendJsonNumber(out, component.sigma);
  // Written only with standard errors, so that results without them read as before.
  if (!component.seMethod.empty()) {
    out += ", \"se_method\": ";
    appendJsonString(out, component.seMethod, "the standard-error method");
    // The number of probes appears only together with an accuracy.
    if (component.seAccuracy) {
      out += ", \"se_accuracy\": ";
      appendJsonNumber(out, component.seAccuracy);
      out += ", \"se_probes\": ";
      appendNumber(out, component.seProbes);
    }
  }
  out += ",\n     \"vertices\": [\n";
}

// The row's component and inconsistencyDeg are not written here, since the enclosing component
// object already carries both.
void appendJsonVertex(std::string& out, std::size_t index, std::string_view name, const VertexRow& row,
                      bool first) {
  if (!first) out += ",\n";
  out += "        {\"index\": ";
  appendNumber(out, index);
  out += ", \"name\": ";
  appendJsonString(out, name, vertexWhat(index));
  out += ", \"potential\": ";
  appendJsonNumber(out, row.potential);
  out += ", \"scaled\": ";
  appendJsonNumber(out, row.scaled);
  out += ", \"weight\": ";
  appendJsonNumber(out, row.weight);
  out += ", \"rank\": ";
  if (row.rank > 0) {
    appendNumber(out, row.rank);
  } else {
    out += "null";
  }
  out += ", \"se\": ";
  appendJsonNumber(out, row.se);
  out += '}';
}

void appendJsonComponentClosing(std::string& out) { out += "\n     ]}"; }

void appendJsonComponentsClosing(std::string& out, bool anyComponent) {
  // Without components the bracket closes right after its opening, giving [].
  out += anyComponent ? "\n  ],\n" : "],\n";
  out += "  \"isolated\": [";
}

// The index serves only the error message; the list holds bare names.
void appendJsonIsolated(std::string& out, std::size_t index, std::string_view name, bool first) {
  if (!first) out += ", ";
  appendJsonString(out, name, vertexWhat(index));
}

void appendJsonClosing(std::string& out) { out += "]\n}\n"; }

}  // namespace

std::optional<ResultsFormat> formatNamed(std::string_view word) {
  if (word == "csv") return ResultsFormat::csv;
  if (word == "tsv") return ResultsFormat::tsv;
  if (word == "json") return ResultsFormat::json;
  return std::nullopt;
}

std::optional<ResultsFormat> formatOfPath(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: out.d/results has its dot at 3 and its
  // slash at 5, so it names no format.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::nullopt;
  std::string extension;
  for (const char c : path.substr(dot + 1))
    extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return formatNamed(extension);
}

void writeResults(std::ostream& out, const Results& results, ResultsFormat format) {
  // The whole text is built before anything is written, so a ResultsTextError leaves the stream
  // untouched.
  out << resultsText(results, format);
}

// potentials, weights and ranks are indexed unchecked, so k must be valid for all three; scaled
// and se may be shorter and then give NaN.
VertexRow rowOf(const ComponentResult& component, std::size_t k) {
  VertexRow row;
  row.component = component.id;
  row.potential = component.potentials[k];
  row.scaled = entryOr(component.scaled, k);
  row.weight = component.weights[k];
  row.rank = component.ranks[k];
  row.se = entryOr(component.se, k);
  row.inconsistencyDeg = component.inconsistencyDeg;
  return row;
}

// ---- The stream ----------------------------------------------------------------

void ResultsStream::begin(std::string& out, std::string_view flowName, const ResultSettings& settings) {
  if (json())
    appendJsonOpening(out, flowName, settings);
  else
    appendTableHeader(out, separator());
  resumeComponents(false);
}

void ResultsStream::component(std::string& out, const ComponentResult& component, std::size_t size) {
  if (!json()) return;
  // The previous component can only be closed here, once it is known that no more of its vertices
  // follow.
  closeComponent(out);
  appendJsonComponentOpening(out, component, size, !anyComponent_);
  anyComponent_ = true;
  resumeVertices(false);
}

void ResultsStream::vertex(std::string& out, std::size_t index, std::string_view name, const VertexRow& row) {
  if (json())
    appendJsonVertex(out, index, name, row, !anyVertex_);
  else
    appendTableRow(out, index, name, row, separator());
  anyVertex_ = true;
}

void ResultsStream::closeComponent(std::string& out) {
  // Does nothing unless a component is open, so callers need not check and a second call adds no
  // bracket.
  if (!json() || part_ != Part::vertices) return;
  appendJsonComponentClosing(out);
  part_ = Part::components;
}

void ResultsStream::openIsolated(std::string& out) {
  if (!json() || part_ == Part::isolated) return;
  // The component's closing must precede that of the list around it.
  closeComponent(out);
  appendJsonComponentsClosing(out, anyComponent_);
  resumeIsolated(false);
}

void ResultsStream::isolated(std::string& out, std::size_t index, std::string_view name) {
  if (!json()) {
    // A default row has component 0, which makes appendTableRow leave the seven result fields
    // empty.
    appendTableRow(out, index, name, VertexRow{}, separator());
    return;
  }
  openIsolated(out);
  appendJsonIsolated(out, index, name, !anyIsolated_);
  anyIsolated_ = true;
}

void ResultsStream::end(std::string& out) {
  if (!json()) return;
  // Opens the isolated list if no vertex did, so that the key is present even when the list is
  // empty.
  openIsolated(out);
  appendJsonClosing(out);
}

namespace {

// CSV and TSV list every vertex in index order; JSON the components in
// order, then the isolated vertices.
void streamTable(ResultsStream& stream, std::string& out, const Results& results) {
  // Inverts the components' vertex lists, because rows go out by vertex index while the values are
  // stored per component.
  const std::vector<Place> places = placesOf(results);
  for (std::size_t v = 0; v < results.names.size(); ++v) {
    const Place place = places[v];
    if (place.component < 0) {
      stream.isolated(out, v, results.names[v]);
    } else {
      const ComponentResult& c = results.components[static_cast<std::size_t>(place.component)];
      stream.vertex(out, v, results.names[v], rowOf(c, static_cast<std::size_t>(place.local)));
    }
  }
}

void streamJson(ResultsStream& stream, std::string& out, const Results& results) {
  for (const ComponentResult& c : results.components) {
    stream.component(out, c, c.vertices.size());
    for (std::size_t k = 0; k < c.vertices.size(); ++k) {
      // Names go by vertex number, values by position: with vertices {4, 7}, k = 1 writes names[7]
      // with potentials[1].
      const auto v = static_cast<std::size_t>(c.vertices[k]);
      stream.vertex(out, v, results.names[v], rowOf(c, k));
    }
  }
  for (const int v : results.isolated)
    stream.isolated(out, static_cast<std::size_t>(v), results.names[static_cast<std::size_t>(v)]);
}

}  // namespace

std::string resultsText(const Results& results, ResultsFormat format) {
  std::string out;
  // A typical row, to grow once or not at all.
  if (format != ResultsFormat::json) out.reserve(64 * (results.names.size() + 1));
  ResultsStream stream(format);
  stream.begin(out, results.flowName, results.settings);
  if (format == ResultsFormat::json)
    streamJson(stream, out, results);
  else
    streamTable(stream, out, results);
  stream.end(out);
  return out;
}

void checkJsonName(std::size_t index, std::string_view name) {
  std::string scratch;
  // Runs the writer itself and drops the text, so the check and the stream cannot disagree.
  appendJsonString(scratch, name, vertexWhat(index));
}

}  // namespace quorin
