// Vertex names and the flow name as a flow file can carry them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::importer {

// The reserved words of the flow format, which no name may contain.
const std::array<std::string_view, 9>& reservedWords();

// Why `name` cannot stand in a flow file ("contains ';', which ..."), or
// the empty text when it can.  Vertex names may not contain "," either.
std::string nameFault(std::string_view name, bool vertex);

// Every whitespace character of `name` replaced by "_": the flow file
// drops whitespace inside names, which would merge "New York" into NewYork.
std::string blanksToUnderscores(std::string_view name);

// The flow name as written: runs of whitespace become one blank, none at
// the ends (the reader reduces blanks the same way).  Ends the run when the
// name cannot be written.
std::string checkedFlowName(std::string_view name, bool fromOption);

// The vertices of the flow, numbered in order of first appearance.
class NameTable {
 public:
  // The index of the vertex called `name`, added when it is new.  Ends the
  // run, naming `row`, when a new name cannot be written or when it becomes
  // the same as an earlier name once its blanks are replaced.
  int index(std::string_view name, std::size_t row);

  std::size_t size() const { return safe_.size(); }
  const std::vector<std::string>& safeNames() const { return safe_; }

  // The original and the written form of every renamed vertex, in order.
  const std::vector<std::pair<std::string, std::string>>& renamed() const { return renamed_; }

 private:
  // Open addressing with linear probing over a power-of-two table: a known
  // name, the common case on every row, costs one hash and one comparison.
  struct Slot {
    std::size_t hash = 0;
    int vertex = -1;  // -1: empty
  };

  int add(std::string_view name, std::size_t row, std::size_t hash);
  void grow();

  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::unordered_map<std::string, int> bySafe_;  // consulted for new names only
  std::vector<std::string> original_;
  std::vector<std::string> safe_;
  std::vector<std::size_t> firstRow_;
  std::vector<std::pair<std::string, std::string>> renamed_;
};

// The note that lists the renamed vertices, or the empty text.
std::string renamedNote(const NameTable& names);

}  // namespace quorin::importer
