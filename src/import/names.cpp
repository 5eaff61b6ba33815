#include "import/names.h"

#include <algorithm>
#include <array>

#include "import/fail.h"

namespace quorin::importer {
namespace {

// The reserved words of the flow format.  The reader counts them anywhere
// in a statement, so a name that merely contains one breaks its statement.
constexpr std::array<std::string_view, 9> kKeywords{
    "flowname", "base", "vertices", "idxin", "idxout", "flownorm", "flowvalues", "aggmethod",
    "Xrange"};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* characterRule(char c, bool vertex) {
  switch (c) {
    case ';': return "which ends a statement in a flow file";
    case '#': return "which starts a comment in a flow file";
    case '{':
    case '}': return "which encloses a value in a flow file";
    case ',': return vertex ? "which separates the names in a flow file" : nullptr;
    default: return nullptr;
  }
}

}  // namespace

const std::array<std::string_view, 9>& reservedWords() { return kKeywords; }

std::string nameFault(std::string_view name, bool vertex) {
  if (name.empty()) return "is empty";
  for (const char c : name)
    if (const char* rule = characterRule(c, vertex))
      return std::string("contains '") + c + "', " + rule;
  for (const std::string_view keyword : kKeywords)
    if (name.find(keyword) != std::string_view::npos)
      return "contains " + quoted(keyword) + ", a reserved word of the flow format";
  return {};
}

std::string blanksToUnderscores(std::string_view name) {
  std::string out(name);
  std::replace_if(out.begin(), out.end(), isBlank, '_');
  return out;
}

std::string checkedFlowName(std::string_view name, bool fromOption) {
  std::string out;
  for (const char c : name) {
    if (!isBlank(c))
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  const std::string fault = nameFault(out, false);
  if (!fault.empty())
    fail("flow name " + quoted(name) + " " + fault +
         (fromOption ? "" : "; give another with --name"));
  return out;
}

int NameTable::index(std::string_view name, std::size_t row) {
  key_.assign(name.data(), name.size());
  const auto found = byOriginal_.find(key_);
  if (found != byOriginal_.end()) return found->second;
  return add(row);
}

int NameTable::add(std::size_t row) {
  const std::string fault = nameFault(key_, true);
  if (!fault.empty()) failRow(row, key_.empty() ? "a name is empty" : "name " + quoted(key_) +
                                                                          " " + fault);
  const int vertex = static_cast<int>(safe_.size());
  std::string safe = blanksToUnderscores(key_);
  const auto [other, isNew] = bySafe_.emplace(safe, vertex);
  if (!isNew) {
    const int earlier = other->second;
    failRow(row, "names " + quoted(originalOf(earlier)) + " (row " +
                     std::to_string(firstRow_[earlier]) + ") and " + quoted(key_) +
                     " both become " + quoted(safe) + " when blanks become '_'");
  }
  if (safe != key_) {
    renamed_.emplace_back(key_, safe);
    renamedVertex_.push_back(vertex);
  }
  byOriginal_.emplace(key_, vertex);
  safe_.push_back(std::move(safe));
  firstRow_.push_back(row);
  return vertex;
}

std::string NameTable::originalOf(int vertex) const {
  const auto it = std::find(renamedVertex_.begin(), renamedVertex_.end(), vertex);
  if (it == renamedVertex_.end()) return safe_[vertex];
  return renamed_[static_cast<std::size_t>(it - renamedVertex_.begin())].first;
}

std::string renamedNote(const NameTable& names) {
  if (names.renamed().empty()) return {};
  std::string note = "quorin-import: note: blanks in names became '_':";
  const char* separator = " ";
  for (const auto& [original, safe] : names.renamed()) {
    note += separator + quoted(original) + " -> " + quoted(safe);
    separator = ", ";
  }
  return note + "\n";
}

}  // namespace quorin::importer
