// The three table forms and the comparisons read from them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/columns.h"
#include "import/csv_rows.h"
#include "import/names.h"
#include "import/options.h"

namespace quorin::importer {

// Arcs in input order: arc k runs from tail[k] to head[k] with value[k].
struct Comparisons {
  std::vector<int> head;
  std::vector<int> tail;
  std::vector<double> value;

  std::size_t size() const { return value.size(); }
  void add(int headVertex, int tailVertex, double arcValue) {
    head.push_back(headVertex);
    tail.push_back(tailVertex);
    value.push_back(arcValue);
  }
};

// Turns the rows of one form into vertices and arcs; ends the run on the
// first faulty row.
class FormReader : public RowSink {
 public:
  explicit FormReader(const Options& options)
      : hasHeader_(options.header), picker_(options.columns), missing_(options.missing) {}

  // Skips the header and hands the fields the form reads to readRow().
  void row(std::size_t row, const Fields& fields) final;

  // Checks that need the whole table, after its last row.
  virtual void finish(std::size_t rows) { static_cast<void>(rows); }

  const NameTable& names() const { return names_; }
  const Comparisons& arcs() const { return arcs_; }
  // Whether any row other than a skipped header was read.
  bool sawData() const { return sawData_; }
  bool sawHeader() const { return headerSeen_; }

  // The note on rows skipped for a missing cell, or the empty text.
  std::string skippedNote() const;

 protected:
  virtual void readRow(std::size_t row, const Fields& fields) = 0;

  // How messages name the k-th field the form reads.
  std::string field(std::size_t k) const { return picker_.fieldName(k); }
  bool isMissing(std::string_view text) const { return missing_.contains(text); }
  // True, counting the row as skipped, when one of `fields` is a missing cell.
  bool skipsMissing(std::size_t row, const Fields& fields);

  NameTable names_;
  Comparisons arcs_;

 private:
  bool hasHeader_;
  bool headerSeen_ = false;
  bool sawData_ = false;
  FieldPicker picker_;
  MissingCells missing_;
  std::size_t skipped_ = 0;
  std::size_t firstSkipped_ = 0;
};

std::unique_ptr<FormReader> makeFormReader(const Options& options);

}  // namespace quorin::importer
