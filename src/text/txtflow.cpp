// The flow-file reader: statements, syntax checks, section loaders and the
// construction of the flow.  The file's bytes are read once and scanned
// once for its statements; the lists are parsed from those bytes in ranges
// on all threads (text/list_ranges.h), the other values and the texts of
// messages joined from them when needed.
#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

#include "flow.h"
#include "text/flow_source.h"
#include "text/list_ranges.h"
#include "text/numbers.h"
#include "text/zels.h"

namespace quorin {

namespace {

// Can be marked noreturn because endRun ends the run. Callers rely on that: readReal has no
// failure path of its own after this call.
[[noreturn]] void invalidNumber(std::string_view element, const char* keyword) {
  endRun(std::cout, "  Input error! Invalid number '" + std::string(element) + "' in '" +
                        std::string(keyword) + "'.\n");
}

// The whole cleaned element must be one number, so "2x" ends the run instead of being read as 2.
// The message quotes the cleaned text, not the raw bytes with their comments.
double readReal(std::string_view value, const char* keyword, bool allowInfinity) {
  const std::string clean = elementText(value);
  double number = 0.0;
  if (!parseReal(clean, number, allowInfinity)) invalidNumber(clean, keyword);
  return number;
}

}  // namespace

// The base class is initialised before the members, so Flow(path) reads the parameter while it is
// still intact and the move into path_ comes after it. Moving in the base initialiser instead
// would leave path_ with an emptied string.
txtFlow::txtFlow(std::string path) : Flow(path), path_(std::move(path)) {}

// The bytes go out through `file` because the returned layout holds only positions into them. The
// caller must keep `file` alive and unchanged for as long as it uses the layout. The layout is
// returned only after testLines has accepted it.
FlowLayout txtFlow::preloadText(std::string& file) const {
  FlowSource source = readFlowSource(path_);
  if (source.status == FlowSource::Status::cannotOpen)
    endRun(std::cout, "Problem opening file: " + path_ + "\n\n");
  if (source.status == FlowSource::Status::cannotRead)
    endRun(std::cout, "Problem reading file: " + path_ + "\n\n");
  file = std::move(source.text);
  FlowLayout layout = scanStatements(file);
  testLines(layout, file);
  return layout;
}

namespace {

// The joined text of file bytes [begin, end), which start outside comments.
std::string joinedPart(std::string_view file, std::uint64_t begin, std::uint64_t end) {
  return joinedText(file.substr(begin, end - begin), false);
}

}  // namespace

// Reports the first bad statement and ends the run there, before any value is loaded. The "line"
// number in the message counts statements from 1, not lines of the file.
void txtFlow::testLines(const FlowLayout& layout, std::string_view file) const {
  if (layout.statements.empty())
    endRun(std::cout, "\nInput file error!\n  It seems that " + path_ + " is empty.\n\n");
  for (std::size_t n = 1; n <= layout.statements.size(); ++n) {
    const StatementPosition& s = layout.statements[n - 1];
    // Joined on demand: only a statement that fails a test pays for building its text, which
    // matters when lists are long.
    const auto statement = [&] { return joinedPart(file, s.begin, s.end); };
    // Runs first because it also refuses a statement without braces, so the colon test below
    // compares against a brace that exists.
    if (const char* problem = zelS::parenthesesProblem(s.openBraces, s.closeBraces))
      endRun(std::cerr, "\n" + std::string(problem) + " in\n   line " + std::to_string(n) +
                            " -->  " + statement() + "\n\n");
    // A forgotten ';' lets two statements run together, which shows as a second keyword within one
    // statement.
    if (s.keywords > 1)
      endRun(std::cout, " line:\n   " + statement() + "\n   - missing ';' at the end of line.\n");
    // The colon has to come before the opening brace. The message quotes what precedes the brace,
    // the place where the colon was expected.
    if (s.colon > s.firstBrace)
      endRun(std::cout, " Missing  ':' after '" + joinedPart(file, s.begin, s.firstBrace) +
                            "' in line:\n   -" + statement() + "\n");
  }
}

// An exact, case-sensitive comparison: "Xrange" and "xrange" are different words.
bool txtFlow::isReservedWord(const std::string& word) const {
  const std::vector<std::string>& keywords = flowKeywords();
  return std::find(keywords.begin(), keywords.end(), word) != keywords.end();
}

void txtFlow::testKeyWords(const std::string& key) const {
  if (isReservedWord(key)) return;
  endRun(std::cout, " The word '" + key + "' is not correct.\n Should be one of:\n   " +
                        sjoin(flowKeywords(), ',') + "\n");
}

// Statements are loaded in file order, and the loaders insist on flowname, vertices, idxin,
// idxout, flowvalues in that sequence. The other settings have no such check and may stand
// anywhere. `file` has to outlive the loop, since the list bodies are views into it.
void txtFlow::loadText() {
  std::string file;
  const FlowLayout layout = preloadText(file);
  for (const StatementPosition& statement : layout.statements) {
    const std::string& key = statement.key;
    testKeyWords(key);
    const ByteSpan body = statement.body();
    // The view starts at 0 again, so body.begin is passed along with it: the layout describes the
    // whole file, and the offset ties the list's bytes back to it.
    const std::string_view list = std::string_view(file).substr(body.begin, body.end - body.begin);
    if (key == "vertices")
      loadVertices(list, body.begin, layout);
    else if (key == "idxin")
      loadIdxin(list, body.begin, layout);
    else if (key == "idxout")
      loadIdxout(list, body.begin, layout);
    else if (key == "flowvalues")
      loadFlowvalues(list, body.begin, layout);
    else
      loadValue(key, joinedPart(file, body.begin, body.end));
    // Set only once the loader has returned, so the order checks of later statements see finished
    // sections.
    loaded_[key] = true;
  }
}

// A key without a branch here changes nothing. Unknown words do not get this far, because loadText
// calls testKeyWords first.
void txtFlow::loadValue(const std::string& key, std::string_view value) {
  if (key == "flowname")
    loadFlowname(value);
  else if (key == "aggmethod")
    loadAggmethod(value);
  else if (key == "flownorm")
    loadFlownorm(value);
  else if (key == "Xrange")
    loadXrange(value);
  else if (key == "base")
    loadBase(value);
}

// A name may contain blanks, so they are reduced and not removed: "{my   flow}" becomes "my flow".
void txtFlow::loadFlowname(std::string_view value) {
  std::string name(value);
  reduce_space(name);
  remove_char(name, '{');
  remove_char(name, '}');
  flowname_ = std::move(name);
}

void txtFlow::loadVertices(std::string_view body, std::uint64_t offset,
                           const FlowLayout& layout) {
  // A section not loaded yet reads as false, because operator[] creates a missing entry with that
  // value.
  if (!loaded_["flowname"]) endRun(std::cout, "  Flow name is not loaded. \n");
  NameList names;
  parseNameList(body, offset, layout.comments, names);
  vertices_ = std::move(names);
}

namespace {

// `fault` is bound by reference, and the parse call that fills it is another argument of the same
// call. Arguments are evaluated before the body runs, so fault.text is ready here whichever
// argument is evaluated first.
void checkedList(bool parsed, const ListFault& fault, const char* keyword) {
  if (!parsed) invalidNumber(fault.text, keyword);
}

}  // namespace

void txtFlow::loadIdxin(std::string_view body, std::uint64_t offset, const FlowLayout& layout) {
  if (!loaded_["vertices"])
    endRun(std::cout, "  Vertices are not loaded. \n    - previous line should end by ';'\n");
  ListFault fault;
  checkedList(parseIndexList(body, offset, layout.comments, inIdx_, fault), fault, "idxin");
}

void txtFlow::loadIdxout(std::string_view body, std::uint64_t offset, const FlowLayout& layout) {
  if (!loaded_["idxin"]) endRun(std::cout, "  Input nodes should be loaded first. \n");
  ListFault fault;
  checkedList(parseIndexList(body, offset, layout.comments, outIdx_, fault), fault, "idxout");
}

void txtFlow::loadFlowvalues(std::string_view body, std::uint64_t offset,
                             const FlowLayout& layout) {
  // Both index lists must be present before the values, so a file that puts flowvalues earlier
  // ends here.
  if (!loaded_["idxout"] || !loaded_["idxin"])
    endRun(std::cout, "  Input nodes and output nodes should be loaded first. \n");
  ListFault fault;
  checkedList(parseFlowValueList(body, offset, layout.comments, flowvalues_, fault), fault,
              "flowvalues");
}

// An empty value keeps the aggregation already set; flownorm and base treat an empty value the
// same way.
void txtFlow::loadAggmethod(std::string_view value) {
  std::string method = elementText(value);
  if (!method.empty()) aggregation_ = std::move(method);
}

void txtFlow::loadFlownorm(std::string_view value) {
  if (!elementText(value).empty()) fnorm_ = readReal(value, "flownorm", false);
}

void txtFlow::loadBase(std::string_view value) {
  if (elementText(value).empty()) return;
  const double base = readReal(value, "base", false);
  // A base of exactly 1 is refused too, and base_ is assigned only after the test.
  if (!(base > 1)) endRun(std::cout, "Base should be > 1.\n");
  base_ = base;
}

// Reads "lower,upper": "-Inf,10" gives minus infinity and 10. The spellings "Inf" and "-Inf" are
// matched literally; other forms such as "inf" go through readReal with infinity allowed. The
// upper bound is read first, so when both are bad the message names the upper one.
void txtFlow::loadXrange(std::string_view value) {
  const std::string clean = elementText(value);
  if (!clean.empty()) {
    const std::vector<std::string> bounds = zelS(clean).split(',');
    // split yields no token after a final comma, so "3," counts as one bound and is refused here,
    // before bounds[1] is touched.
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
  // Also runs for an empty value, then testing the range already held. Equal bounds such as "2,2"
  // are refused along with reversed ones.
  if (Xrange_.first >= Xrange_.second) {
    std::ostringstream message;
    message << "  Wrong Xrange. (" << Xrange_.first << "," << Xrange_.second << ")\n";
    endRun(std::cout, message.str());
  }
}

// Chosen for a named reader. The lists are passed as lvalues, without giving up this object's
// claim to them.
std::shared_ptr<Flow> txtFlow::makeFlow() & {
  loadText();
  auto flow = std::make_shared<Flow>(flowname_);
  flow->loadEdgeLists(vertices_, inIdx_, outIdx_, flowvalues_);
  finishFlow(*flow);
  return flow;
}

// Chosen for a temporary or moved-from reader, as in std::move(reader).makeFlow(), and hands over
// the lists to avoid copying them. finishFlow may still run afterwards because it reads only the
// settings and path_, none of which are moved.
std::shared_ptr<Flow> txtFlow::makeFlow() && {
  loadText();
  auto flow = std::make_shared<Flow>(flowname_);
  flow->loadEdgeLists(std::move(vertices_), std::move(inIdx_), std::move(outIdx_),
                      std::move(flowvalues_));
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
