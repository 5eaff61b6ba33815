// Which fields of a row a form reads (--columns) and which cells count as
// not compared (--missing).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/options.h"

namespace quorin::importer {

using Fields = std::vector<std::string_view>;

// Hands a form the fields it reads, in its order.  Without --columns that is
// every field of the row as it stands.
class FieldPicker {
 public:
  explicit FieldPicker(std::vector<ColumnEntry> columns);

  // Finds the columns named by header text; ends the run, naming `row`, when
  // a name is absent from the header or ambiguous.
  void readHeader(std::size_t row, const Fields& header);

  // The fields of `fields` the form reads.  Ends the run when the row is too
  // short for a chosen column.  The result lives until the next call.
  const Fields& pick(std::size_t row, const Fields& fields);

  // How messages name the k-th field the form reads: its place in the row,
  // and its header name when columns were chosen under a header.
  std::string fieldName(std::size_t k) const;

 private:
  std::vector<ColumnEntry> columns_;
  std::vector<std::size_t> place_;      // 0-based place of each chosen column
  std::vector<std::string> headings_;   // header text of each chosen column, if any
  std::size_t width_ = 0;               // fields a row needs
  Fields picked_;
};

// The cell texts that mean "not compared".
class MissingCells {
 public:
  explicit MissingCells(std::vector<std::string> texts) : texts_(std::move(texts)) {}

  bool contains(std::string_view text) const;
  bool containsAny(const Fields& fields) const;
  // "'' or 'NA'", for the note on skipped rows.
  std::string described() const;

 private:
  std::vector<std::string> texts_;
};

}  // namespace quorin::importer
