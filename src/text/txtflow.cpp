// The flow-file reader: statements, syntax checks, section loaders and the
// construction of the flow.  The file is joined into one text once; the
// statements are views into it, checked by a few searches that skip ahead
// with memchr and loaded in one scan each; only vertex names and elements
// that hold whitespace or braces inside are copied.
#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <sstream>

#include "flow.h"
#include "text/flow_source.h"
#include "text/numbers.h"
#include "text/zels.h"

namespace quorin {

namespace {

using Statements = std::vector<std::string_view>;

[[noreturn]] void invalidNumber(std::string_view element, const char* keyword) {
  endRun(std::cout, "  Input error! Invalid number '" + std::string(element) + "' in '" +
                        std::string(keyword) + "'.\n");
}

// Bytes that a value loses before it is read: whitespace and braces.
constexpr std::array<bool, 256> ignoredBytes() {
  std::array<bool, 256> ignored{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r', '{', '}'}) ignored[c] = true;
  return ignored;
}

bool isIgnored(char c) {
  static constexpr std::array<bool, 256> kIgnored = ignoredBytes();
  return kIgnored[static_cast<unsigned char>(c)];
}

std::string_view trimIgnored(std::string_view text) {
  while (!text.empty() && isIgnored(text.front())) text.remove_prefix(1);
  while (!text.empty() && isIgnored(text.back())) text.remove_suffix(1);
  return text;
}

// `text` without its ignored bytes; copied into `scratch` only when some
// stand inside it.
std::string_view withoutIgnored(std::string_view text, std::string& scratch) {
  text = trimIgnored(text);
  if (std::none_of(text.begin(), text.end(), isIgnored)) return text;
  scratch.clear();
  for (const char c : text)
    if (!isIgnored(c)) scratch.push_back(c);
  return scratch;
}

std::string withoutIgnored(std::string_view text) {
  std::string scratch;
  return std::string(withoutIgnored(text, scratch));
}

// Calls visit(element) for each comma-separated element of a value, as
// splitting the value at "," gives them once its ignored bytes are gone:
// empty elements included, none after a final comma, none for an empty
// value.  Elements come trimmed but may hold ignored bytes inside.
template <typename Visit>
void forEachElement(std::string_view value, Visit visit) {
  for (;;) {
    const std::size_t comma = value.find(',');
    const std::string_view element = trimIgnored(value.substr(0, comma));
    if (comma == std::string_view::npos) {
      if (!element.empty()) visit(element);
      return;
    }
    visit(element);
    value.remove_prefix(comma + 1);
  }
}

// Appends each element of `value` (as forEachElement gives them), converted
// by parse(element, number), to `out`.  Most elements are one plain number
// followed by a comma: leading(first, last, number) reads those in place, in
// the same scan that finds the comma.
template <typename T, typename Leading, typename Parse>
void appendNumbers(std::string_view value, const char* keyword, std::vector<T>& out,
                   Leading leading, Parse parse) {
  const char* p = value.data();
  const char* const end = p + value.size();
  std::string scratch;
  for (;;) {
    while (p < end && isIgnored(*p)) ++p;
    if (p == end) return;  // an empty value, or nothing after a final comma
    T number{};
    const char* next = leading(p, end, number);
    while (next != nullptr && next < end && isIgnored(*next)) ++next;
    if (next == nullptr || (next < end && *next != ',')) {
      next = std::find(p, end, ',');
      const std::string_view element = trimIgnored(std::string_view(p, next - p));
      if (!parse(element, number)) {
        const std::string_view clean = withoutIgnored(element, scratch);
        if (clean.size() == element.size() || !parse(clean, number))
          invalidNumber(clean, keyword);
      }
    }
    out.push_back(number);
    if (next == end) return;
    p = next + 1;
  }
}

double readReal(std::string_view value, const char* keyword, bool allowInfinity) {
  const std::string clean = withoutIgnored(value);
  double number = 0.0;
  if (!parseReal(clean, number, allowInfinity)) invalidNumber(clean, keyword);
  return number;
}

// Pieces of `text` between ";": a final ";" gives no empty last piece.
Statements splitStatements(std::string_view text) {
  Statements statements;
  while (!text.empty()) {
    const std::size_t semicolon = text.find(';');
    statements.push_back(text.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return statements;
}

}  // namespace

txtFlow::txtFlow(std::string path) : Flow(path), path_(std::move(path)) {}

std::vector<std::string_view> txtFlow::preloadText(std::string& text) const {
  FlowSource source = readFlowSource(path_);
  if (source.status == FlowSource::Status::cannotOpen)
    endRun(std::cout, "Problem opening file: " + path_ + "\n\n");
  if (source.status == FlowSource::Status::cannotRead)
    endRun(std::cout, "Problem reading file: " + path_ + "\n\n");
  text = std::move(source.text);
  Statements statements = splitStatements(text);
  testLines(statements);
  return statements;
}

void txtFlow::testLines(const std::vector<std::string_view>& lines) const {
  if (lines.empty())
    endRun(std::cout, "\nInput file error!\n  It seems that " + path_ + " is empty.\n\n");
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    const std::string_view statement = lines[n - 1];
    if (const char* problem = zelS::parenthesesProblem(countOccurrences(statement, "{"),
                                                       countOccurrences(statement, "}")))
      endRun(std::cerr, "\n" + std::string(problem) + " in\n   line " + std::to_string(n) +
                            " -->  " + std::string(statement) + "\n\n");
    std::size_t keywords = 0;
    for (const std::string& word : keywords_) keywords += countOccurrences(statement, word);
    if (keywords > 1)
      endRun(std::cout, " line:\n   " + std::string(statement) +
                            "\n   - missing ';' at the end of line.\n");
    const std::size_t brace = statement.find('{');
    if (statement.find(':') > brace)
      endRun(std::cout, " Missing  ':' after '" + std::string(statement.substr(0, brace)) +
                            "' in line:\n   -" + std::string(statement) + "\n");
  }
}

bool txtFlow::isReservedWord(const std::string& word) const {
  return std::find(keywords_.begin(), keywords_.end(), word) != keywords_.end();
}

void txtFlow::testKeyWords(const std::string& key) const {
  if (isReservedWord(key)) return;
  endRun(std::cout, " The word '" + key + "' is not correct.\n Should be one of:\n   " +
                        sjoin(keywords_, ',') + "\n");
}

void txtFlow::loadText() {
  std::string text;
  for (const std::string_view statement : preloadText(text)) {
    // testLines made sure of a ":" before the first "{".
    const std::size_t colon = statement.find(':');
    std::string key(statement.substr(0, colon));
    remove_space(key);
    testKeyWords(key);
    const std::string_view value = statement.substr(colon + 1);
    if (key == "flowname")
      loadFlowname(value);
    else if (key == "vertices")
      loadVertices(value);
    else if (key == "idxin")
      loadIdxin(value);
    else if (key == "idxout")
      loadIdxout(value);
    else if (key == "flowvalues")
      loadFlowvalues(value);
    else if (key == "aggmethod")
      loadAggmethod(value);
    else if (key == "flownorm")
      loadFlownorm(value);
    else if (key == "Xrange")
      loadXrange(value);
    else if (key == "base")
      loadBase(value);
    loaded_[key] = true;
  }
}

void txtFlow::loadFlowname(std::string_view value) {
  std::string name(value);
  reduce_space(name);
  remove_char(name, '{');
  remove_char(name, '}');
  flowname_ = std::move(name);
}

void txtFlow::loadVertices(std::string_view value) {
  if (!loaded_["flowname"]) endRun(std::cout, "  Flow name is not loaded. \n");
  std::vector<std::string> names;
  std::string scratch;
  forEachElement(value, [&](std::string_view element) {
    names.emplace_back(withoutIgnored(element, scratch));
  });
  vertices_.swap(names);
}

void txtFlow::loadIdxin(std::string_view value) {
  if (!loaded_["vertices"])
    endRun(std::cout, "  Vertices are not loaded. \n    - previous line should end by ';'\n");
  appendNumbers(value, "idxin", inIdx_, leadingIndex, parseIndex);
}

void txtFlow::loadIdxout(std::string_view value) {
  if (!loaded_["idxin"]) endRun(std::cout, "  Input nodes should be loaded first. \n");
  appendNumbers(value, "idxout", outIdx_, leadingIndex, parseIndex);
}

void txtFlow::loadFlowvalues(std::string_view value) {
  if (!loaded_["idxout"] || !loaded_["idxin"])
    endRun(std::cout, "  Input nodes and output nodes should be loaded first. \n");
  appendNumbers(value, "flowvalues", flowvalues_, leadingFlowValue, parseFlowValue);
}

void txtFlow::loadAggmethod(std::string_view value) {
  std::string method = withoutIgnored(value);
  if (!method.empty()) aggregation_ = std::move(method);
}

void txtFlow::loadFlownorm(std::string_view value) {
  if (!trimIgnored(value).empty()) fnorm_ = readReal(value, "flownorm", false);
}

void txtFlow::loadBase(std::string_view value) {
  if (trimIgnored(value).empty()) return;
  const double base = readReal(value, "base", false);
  if (!(base > 1)) endRun(std::cout, "Base should be > 1.\n");
  base_ = base;
}

void txtFlow::loadXrange(std::string_view value) {
  const std::string clean = withoutIgnored(value);
  if (!clean.empty()) {
    const std::vector<std::string> bounds = zelS(clean).split(',');
    if (bounds.size() < 2) endRun(std::cout, "  Wrong Xrange. (" + clean + ")\n");
    double upper = 0.0;
    if (bounds[1] == "Inf") {
      upper = std::numeric_limits<double>::infinity();
      std::cout << "  Xrange_.second" << upper << "\n";
    } else {
      upper = readReal(bounds[1], "Xrange", true);
    }
    const double lower = bounds[0] == "-Inf" ? -std::numeric_limits<double>::infinity()
                                             : readReal(bounds[0], "Xrange", true);
    Xrange_ = {lower, upper};
  }
  if (Xrange_.first >= Xrange_.second) {
    std::ostringstream message;
    message << "  Wrong Xrange. (" << Xrange_.first << "," << Xrange_.second << ")\n";
    endRun(std::cout, message.str());
  }
}

std::shared_ptr<Flow> txtFlow::makeFlow() & {
  loadText();
  auto flow = std::make_shared<Flow>(flowname_);
  flow->loadEdges(vertices_, inIdx_, outIdx_, flowvalues_);
  finishFlow(*flow);
  return flow;
}

std::shared_ptr<Flow> txtFlow::makeFlow() && {
  loadText();
  auto flow = std::make_shared<Flow>(flowname_);
  flow->loadEdges(std::move(vertices_), std::move(inIdx_), std::move(outIdx_), std::move(flowvalues_));
  finishFlow(*flow);
  return flow;
}

// The settings of the file, applied to the flow built from its lists.
void txtFlow::finishFlow(Flow& flow) const {
  flow.normalize(fnorm_);
  flow.setXrange(Xrange_);
  flow.setFilename(path_);
  flow.setAggmethod(aggregation_);
  flow.setBase(base_);
}

}  // namespace quorin
