// The flow-file reader: statements, syntax checks, section loaders and the
// construction of the flow.  Every step is linear in the size of the file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "flow.h"
#include "text/zels.h"

namespace quorin {

namespace {

[[noreturn]] void invalidNumber(const std::string& element, const char* keyword) {
  endRun(std::cout,
         "  Input error! Invalid number '" + element + "' in '" + std::string(keyword) + "'.\n");
}

// A number is read in place, from the start of its element up to the first
// character that cannot continue it; no number can run across a ",", so this
// converts exactly what the element alone would give.
int toInt(const char* begin, const char* elementEnd, const char* keyword) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
    invalidNumber(std::string(begin, elementEnd), keyword);
  return static_cast<int>(value);
}

// Flow values enter in single precision.
double toFlowValue(const char* begin, const char* elementEnd, const char* keyword) {
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin || (errno == ERANGE && std::isinf(value)))
    invalidNumber(std::string(begin, elementEnd), keyword);
  return static_cast<double>(value);
}

double toDouble(const std::string& element, const char* keyword) {
  const char* begin = element.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || (errno == ERANGE && std::isinf(value))) invalidNumber(element, keyword);
  return value;
}

// Calls convert(begin, end) for each comma-separated element of `list`, with
// the elements zelS::split would give (empty ones included, none after a
// final comma), and appends the results to `out`.
template <typename T, typename Convert>
void appendElements(const std::string& list, std::vector<T>& out, Convert convert) {
  // Geometric growth keeps many short statements linear as well.
  const std::size_t needed =
      out.size() + static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  const char* const data = list.c_str();
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t stop = list.find(',', start);
    if (stop == std::string::npos) stop = list.size();
    out.push_back(convert(data + start, data + stop));
    start = stop + 1;
  }
}

std::vector<std::string> splitList(std::string value) { return zelS(std::move(value)).split(','); }

// Carriage returns and tabs vanish wherever they stand; a line that is then
// empty or starts with "#" is dropped, elsewhere "#" starts a comment.
void appendLine(std::string& line, std::string& text) {
  line.erase(std::remove_if(line.begin(), line.end(),
                            [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
             line.end());
  if (line.empty() || line.front() == '#') return;
  text.append(line, 0, line.find('#'));
}

}  // namespace

txtFlow::txtFlow(std::string path) : Flow(path), path_(std::move(path)) {}

std::vector<std::string> txtFlow::preloadText() {
  std::ifstream in(path_);
  if (!in) endRun(std::cout, "Problem opening file: " + path_ + "\n\n");
  std::string text;
  std::string line;
  while (std::getline(in, line)) appendLine(line, text);
  std::vector<std::string> statements = zelS(std::move(text)).split(';');
  testLines(statements);
  return statements;
}

void txtFlow::testLines(std::vector<std::string> lines) const {
  if (lines.empty())
    endRun(std::cout, "\nInput file error!\n  It seems that " + path_ + " is empty.\n\n");
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    const std::string& statement = lines[n - 1];
    const zelS text(statement);
    try {
      text.checkParentheses();
    } catch (const ParenthesesError& error) {
      endRun(std::cerr, "\n" + error.message + " in\n   line " + std::to_string(n) +
                            " -->  " + statement + "\n\n");
    }
    int keywords = 0;
    for (const std::string& word : keywords_) {
      keywords += text.countSubstring(word);
      if (keywords > 1)
        endRun(std::cout,
               " line:\n   " + statement + "\n   - missing ';' at the end of line.\n");
    }
    const std::size_t brace = statement.find('{');
    if (statement.find(':') > brace)
      endRun(std::cout, " Missing  ':' after '" + statement.substr(0, brace) + "' in line:\n   -" +
                            statement + "\n");
  }
}

bool txtFlow::isReservedWord(const std::string& word) const {
  return std::find(keywords_.begin(), keywords_.end(), word) != keywords_.end();
}

void txtFlow::testKeyWords(const std::pair<std::string, std::string>& kv) const {
  if (isReservedWord(kv.first)) return;
  endRun(std::cout, " The word '" + kv.first + "' is not correct.\n Should be one of:\n   " +
                        sjoin(keywords_, ',') + "\n");
}

void txtFlow::loadText() {
  std::vector<std::string> statements = preloadText();
  for (std::string& statement : statements) {
    std::pair<std::string, std::string> kv = zelS(std::move(statement)).keyvalue_pair();
    testKeyWords(kv);
    const std::string& key = kv.first;
    std::string& value = kv.second;
    if (key == "flowname")
      flowname_ = std::move(value);
    else if (key == "vertices")
      loadVertices(std::move(value));
    else if (key == "idxin")
      loadIdxin(std::move(value));
    else if (key == "idxout")
      loadIdxout(std::move(value));
    else if (key == "flowvalues")
      loadFlowvalues(std::move(value));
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

void txtFlow::loadVertices(std::string value) {
  if (!loaded_["flowname"]) endRun(std::cout, "  Flow name is not loaded. \n");
  vertices_ = splitList(std::move(value));
}

void txtFlow::loadIdxin(std::string value) {
  if (!loaded_["vertices"])
    endRun(std::cout, "  Vertices are not loaded. \n    - previous line should end by ';'\n");
  appendElements(value, inIdx_,
                 [](const char* begin, const char* end) { return toInt(begin, end, "idxin"); });
}

void txtFlow::loadIdxout(std::string value) {
  if (!loaded_["idxin"]) endRun(std::cout, "  Input nodes should be loaded first. \n");
  appendElements(value, outIdx_,
                 [](const char* begin, const char* end) { return toInt(begin, end, "idxout"); });
}

void txtFlow::loadFlowvalues(std::string value) {
  if (!loaded_["idxout"] || !loaded_["idxin"])
    endRun(std::cout, "  Input nodes and output nodes should be loaded first. \n");
  appendElements(value, flowvalues_, [](const char* begin, const char* end) {
    return toFlowValue(begin, end, "flowvalues");
  });
}

void txtFlow::loadAggmethod(const std::string& value) {
  if (!value.empty()) aggregation_ = value;
}

void txtFlow::loadFlownorm(const std::string& value) {
  if (!value.empty()) fnorm_ = toDouble(value, "flownorm");
}

void txtFlow::loadBase(const std::string& value) {
  if (value.empty()) return;
  const double base = toDouble(value, "base");
  if (!(base > 1)) endRun(std::cout, "Base should be > 1.\n");
  base_ = base;
}

void txtFlow::loadXrange(const std::string& value) {
  if (!value.empty()) {
    const std::vector<std::string> bounds = splitList(value);
    if (bounds.size() < 2) endRun(std::cout, "  Wrong Xrange. (" + value + ")\n");
    double upper = 0.0;
    if (bounds[1] == "Inf") {
      upper = std::numeric_limits<double>::infinity();
      std::cout << "  Xrange_.second" << upper << "\n";
    } else {
      upper = toDouble(bounds[1], "Xrange");
    }
    const double lower = bounds[0] == "-Inf" ? -std::numeric_limits<double>::infinity()
                                             : toDouble(bounds[0], "Xrange");
    Xrange_ = {lower, upper};
  }
  if (Xrange_.first >= Xrange_.second) {
    std::ostringstream message;
    message << "  Wrong Xrange. (" << Xrange_.first << "," << Xrange_.second << ")\n";
    endRun(std::cout, message.str());
  }
}

std::shared_ptr<Flow> txtFlow::makeFlow() {
  loadText();
  auto flow = std::make_shared<Flow>(flowname_);
  flow->loadEdges(vertices_, inIdx_, outIdx_, flowvalues_);
  flow->normalize(fnorm_);
  flow->setXrange(Xrange_);
  flow->setFilename(path_);
  flow->setAggmethod(aggregation_);
  flow->setBase(base_);
  return flow;
}

}  // namespace quorin
