/*
 * Builds the whole flow file as one string in memory, statement by statement in a fixed order. The
 * list statements share one line-breaking rule: each writer function turns its items into text and
 * feeds them to a ListWriter, which appends to the caller's string. Names and the origin text go
 * in unescaped, so they must fit the format before they get here.
 */
#include "import/flow_text.h"

#include <charconv>

#include "import/numbers.h"

namespace quorin::importer {
namespace {

constexpr std::size_t kLineWidth = 78;
constexpr const char* kIndent = "    ";

// Writes one statement "keyword: {a, b, ...};" with line breaks between
// items when a line grows past kLineWidth.
class ListWriter {
 public:
  ListWriter(std::string& out, const char* keyword) : out_(out) {
    lineStart_ = out_.size();
    out_ += keyword;
    out_ += ": {";
  }
  void item(const char* data, std::size_t size) {
    if (!first_) {
      out_ += ',';
      // The 2 stands for the blank before the item and the comma that may follow it: with 70
      // characters on the line, an item of 6 makes 78 and stays, one of 7 moves to the next line.
      if (out_.size() - lineStart_ + size + 2 > kLineWidth) {
        out_ += '\n';
        lineStart_ = out_.size();
        out_ += kIndent;
      } else {
        out_ += ' ';
      }
    }
    first_ = false;
    out_.append(data, size);
  }
  void finish() { out_ += "};\n"; }

 private:
  std::string& out_;
  std::size_t lineStart_ = 0;
  bool first_ = true;
};

void writeIndices(std::string& out, const char* keyword, const std::vector<int>& indices) {
  ListWriter list(out, keyword);
  char buffer[16];
  for (const int index : indices) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, index);
    list.item(buffer, static_cast<std::size_t>(result.ptr - buffer));
  }
  list.finish();
}

void writeValues(std::string& out, const std::vector<double>& values) {
  ListWriter list(out, "flowvalues");
  std::string number;
  for (const double value : values) {
    number.clear();
    appendNumber(number, value);
    list.item(number.data(), number.size());
  }
  list.finish();
}

void writeNames(std::string& out, const std::vector<std::string>& names) {
  ListWriter list(out, "vertices");
  for (const std::string& name : names) list.item(name.data(), name.size());
  list.finish();
}

}  // namespace

std::string flowText(const FlowContent& content) {
  // The caller must set arcs, which is null by default, and keep it alive during this call.
  const Comparisons& arcs = *content.arcs;
  std::string out;
  // About 8 bytes per index and 12 per value; one allocation in the usual case.
  out.reserve(256 + 16 * content.vertices.size() + 28 * arcs.size());
  out += "# " + content.origin + "\n";
  if (content.ratios)
    out += "# The values are ratios: run quorin with -l to take their logarithms.\n";
  out += "flowname: {" + content.name + "};\n";
  writeNames(out, content.vertices);
  // Entry k of idxin, idxout and flowvalues together describes arc k, so the three lists must keep
  // the same order.
  writeIndices(out, "idxin", arcs.head);
  writeIndices(out, "idxout", arcs.tail);
  writeValues(out, arcs.value);
  if (!content.aggregate.empty()) out += "aggmethod: {" + content.aggregate + "};\n";
  return out;
}

}  // namespace quorin::importer
