/*
 * Decides which texts can stand as names in a flow file and numbers the vertices.
 * NameTable::index() probes a hash table with the name as it was read; only a miss reaches add(),
 * which checks the name, replaces its blanks, refuses a clash and then appends to vectors indexed
 * by vertex number. A faulty name ends the run, so callers need no error path.
 */
#include "import/names.h"

#include <algorithm>
#include <array>
#include <functional>

#include "import/blanks.h"
#include "import/fail.h"

namespace quorin::importer {
namespace {

// The reserved words of the flow format.  The reader counts them anywhere
// in a statement, so a name that merely contains one breaks its statement.
constexpr std::array<std::string_view, 9> kKeywords{
    "flowname", "base", "vertices", "idxin", "idxout", "flownorm", "flowvalues", "aggmethod",
    "Xrange"};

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
  // The search is case-sensitive and ignores word boundaries: "database" is refused because it
  // contains "base".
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

// A blank is added only after a non-blank, which drops leading ones and shortens runs; at most one
// trailing blank is left to remove. "  A   B " becomes "A B". The check runs on the reduced text,
// so a name of blanks alone counts as empty.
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
  const std::size_t hash = std::hash<std::string_view>{}(name);
  const std::size_t mask = slots_.size() - 1;
  // The loop ends because add() keeps at least half the slots empty, and a chain of probes stops
  // at the first empty one.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.vertex < 0) return add(name, row, hash);
    // The comparison uses the original spelling: after "New York", the name "New_York" is not
    // found here but goes to add(), which reports the clash.
    if (slot.hash == hash && original_[slot.vertex] == name) return slot.vertex;
  }
}

int NameTable::add(std::string_view name, std::size_t row, std::size_t hash) {
  const std::string fault = nameFault(name, true);
  if (!fault.empty())
    failRow(row, name.empty() ? "a name is empty" : "name " + quoted(name) + " " + fault);
  // The count before the new entry is its index, so original_, safe_ and firstRow_ must each grow
  // by one per vertex.
  const int vertex = static_cast<int>(safe_.size());
  std::string safe = blanksToUnderscores(name);
  const auto [other, isNew] = bySafe_.emplace(safe, vertex);
  if (!isNew) {
    const int earlier = other->second;
    failRow(row, "names " + quoted(original_[earlier]) + " (row " +
                     std::to_string(firstRow_[earlier]) + ") and " + quoted(name) +
                     " both become " + quoted(safe) + " when blanks become '_'");
  }
  if (safe != name) renamed_.emplace_back(name, safe);
  original_.emplace_back(name);
  safe_.push_back(std::move(safe));
  firstRow_.push_back(row);
  // Keep the table at most half full, so that probes stay short.
  if (2 * original_.size() > slots_.size()) grow();
  // grow() may have changed the table size, so the slot is searched afresh from the hash. The 33rd
  // name doubles the table from 64 to 128 slots.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].vertex >= 0) i = (i + 1) & mask;
  slots_[i] = {hash, vertex};
  return vertex;
}

// After the swap, `old` holds the filled slots and slots_ the empty table of twice the size. The
// stored hashes suffice to place each entry again; the names are distinct, so no text is compared.
void NameTable::grow() {
  std::vector<Slot> old(2 * slots_.size());
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.vertex < 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].vertex >= 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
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
