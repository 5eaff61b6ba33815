// The three table forms and the comparisons read from them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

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
  explicit FormReader(bool header = false) : header_(header) {}

  // Checks that need the whole table, after its last row.
  virtual void finish(std::size_t rows) { static_cast<void>(rows); }

  const NameTable& names() const { return names_; }
  const Comparisons& arcs() const { return arcs_; }
  // Whether any row other than a skipped header was read.
  bool sawData() const { return sawData_; }
  bool sawHeader() const { return headerSeen_; }

 protected:
  // True for the header row, which the caller skips; marks data otherwise.
  bool isHeader() {
    if (header_ && !headerSeen_) {
      headerSeen_ = true;
      return true;
    }
    sawData_ = true;
    return false;
  }

  NameTable names_;
  Comparisons arcs_;

 private:
  bool header_;
  bool headerSeen_ = false;
  bool sawData_ = false;
};

std::unique_ptr<FormReader> makeFormReader(Form form, bool header);

}  // namespace quorin::importer
