#include "import/forms.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "import/fail.h"
#include "import/numbers.h"

namespace quorin::importer {
namespace {

std::string count(std::size_t n) { return std::to_string(n); }

// A value written with a decimal comma reads as a number once the comma is
// a point; say so, since spreadsheets in many languages export it.
std::string decimalCommaHint(std::string_view text) {
  std::string dotted(text);
  const std::size_t comma = dotted.find(',');
  if (comma == std::string::npos) return {};
  dotted[comma] = '.';
  if (!parseNumber(dotted)) return {};
  return " (write decimals with a point: " + dotted + ")";
}

// `where` names the cell or fields the value comes from.
double checkedFlowValue(std::size_t row, double value, const std::string& where) {
  if (!fitsFlowValue(value))
    failRow(row, "the value " + shortNumber(value) + " is too large for a flow value");
  if (!keepsFlowValue(value))
    failRow(row, where + ": the value " + shortNumber(value) +
                     " is too small for a flow value: single precision holds magnitudes "
                     "from " + shortNumber(std::numeric_limits<float>::min()) + " (and 0)");
  return value;
}

double numberField(std::size_t row, std::string_view text, const std::string& field) {
  const std::optional<double> value = parseNumber(text);
  if (!value)
    failRow(row, field + ": " + quoted(text) + " is not a number" + decimalCommaHint(text));
  return *value;
}

// Values of pairs may be ratios, written as fractions like a matrix cell.
double ratioField(std::size_t row, std::string_view text, const std::string& field) {
  const std::optional<double> value = parseRatio(text);
  if (!value)
    failRow(row, field + ": " + quoted(text) + " is not a number or a fraction" +
                     decimalCommaHint(text));
  return *value;
}

void checkFieldCount(std::size_t row, const Fields& fields, std::size_t low, std::size_t high,
                     const char* layout) {
  if (fields.size() >= low && fields.size() <= high) return;
  const std::string expected = low == high ? count(low) : count(low) + " or " + count(high);
  // Exports often carry more columns than a form reads.
  const char* hint = fields.size() > high ? " (--columns picks the fields to read)" : "";
  failRow(row, "expected " + expected + " fields (" + layout + "), found " +
                   count(fields.size()) + hint);
}

void checkNoLoop(std::size_t row, int a, int b, std::string_view name) {
  if (a == b) failRow(row, quoted(name) + " is compared with itself");
}

// head,tail[,value]: head preferred to tail by value, 1 when absent.
class PairsReader : public FormReader {
 public:
  using FormReader::FormReader;

  void readRow(std::size_t row, const Fields& fields) override {
    checkFieldCount(row, fields, 2, 3, "head,tail[,value]");
    if (skipsMissing(row, fields)) return;
    const int head = names_.index(fields[0], row);
    const int tail = names_.index(fields[1], row);
    checkNoLoop(row, head, tail, fields[0]);
    const double value = fields.size() == 3 ? ratioField(row, fields[2], field(2)) : 1.0;
    arcs_.add(head, tail, checkedFlowValue(row, value, field(2)));
  }
};

// a,b,score_a,score_b: one game; a is preferred to b by the score margin.
class ScoresReader : public FormReader {
 public:
  using FormReader::FormReader;

  void readRow(std::size_t row, const Fields& fields) override {
    checkFieldCount(row, fields, 4, 4, "a,b,score_a,score_b");
    if (skipsMissing(row, fields)) return;
    const int a = names_.index(fields[0], row);
    const int b = names_.index(fields[1], row);
    checkNoLoop(row, a, b, fields[0]);
    const double margin =
        numberField(row, fields[2], field(2)) - numberField(row, fields[3], field(3));
    arcs_.add(a, b, checkedFlowValue(row, margin, field(2) + " - " + field(3)));
  }
};

// A judgement matrix: the first row names the alternatives after a corner
// cell, each further row starts with the same name as its column and holds
// the ratios by which it is preferred to each alternative.  Cells above the
// diagonal become arcs; cells below only confirm them.
class MatrixReader : public FormReader {
 public:
  using FormReader::FormReader;

  void readRow(std::size_t row, const Fields& fields) override {
    if (header_.empty())
      readNames(row, fields);
    else
      readJudgements(row, fields);
  }

  void finish(std::size_t rows) override {
    if (!header_.empty() && done_ < header_.size())
      fail("the input ends after row " + count(rows) + ", but the first row names " +
           count(header_.size()) + " alternatives and only " + count(done_) +
           " rows of judgements follow");
  }

 private:
  void readNames(std::size_t row, const Fields& fields) {
    if (fields.size() < 2)
      failRow(row, "the first row of a matrix holds a corner cell and the names, found " +
                       count(fields.size()) + " field");
    for (std::size_t k = 1; k < fields.size(); ++k) {
      if (names_.index(fields[k], row) != static_cast<int>(k - 1))
        failRow(row, "name " + quoted(fields[k]) + " appears twice in the first row");
      header_.emplace_back(fields[k]);
    }
    aboveStart_.assign(1, 0);
  }

  void readJudgements(std::size_t row, const Fields& fields) {
    const std::size_t n = header_.size();
    const std::size_t i = done_++;
    if (i >= n)
      failRow(row, "the matrix has more rows than the " + count(n) +
                       " names of its first row");
    if (fields.size() != n + 1)
      failRow(row, "expected " + count(n + 1) + " fields (a name and " + count(n) +
                       " cells), found " + count(fields.size()));
    if (fields[0] != header_[i])
      failRow(row, "the first column has " + quoted(fields[0]) + " where the first row has " +
                       quoted(header_[i]) +
                       "; rows and columns must list the names in the same order");
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && !isMissing(fields[j + 1])) readCell(row, i, j, fields[j + 1]);
    aboveStart_.push_back(above_.size());
  }

  void readCell(std::size_t row, std::size_t i, std::size_t j, std::string_view text) {
    const std::optional<double> value = parseRatio(text);
    if (!value)
      failRow(row, "cell " + pair(i, j) + ": " + quoted(text) +
                       " is not a number or a fraction" + decimalCommaHint(text));
    if (!(*value > 0.0))
      failRow(row, "cell " + pair(i, j) + ": " + quoted(text) +
                       " is not positive, and a judgement is a ratio");
    if (j > i) {
      above_.push_back({j, *value});
      arcs_.add(static_cast<int>(i), static_cast<int>(j),
                checkedFlowValue(row, *value, "cell " + pair(i, j)));
      return;
    }
    const double mirror = aboveCell(j, i);
    if (std::isnan(mirror))
      warnRow(row, "cell " + pair(i, j) + " = " + shortNumber(*value) + " is ignored: cell " +
                       pair(j, i) + " above the diagonal is empty");
    else if (!(std::fabs(*value * mirror - 1.0) <= 1e-6))
      warnRow(row, "cell " + pair(i, j) + " = " + shortNumber(*value) +
                       " is not the reciprocal of cell " + pair(j, i) + " = " +
                       shortNumber(mirror) + "; only the cell above the diagonal is used");
  }

  std::string pair(std::size_t i, std::size_t j) const {
    return "(" + header_[i] + ", " + header_[j] + ")";
  }

  // Cell (i, j) above the diagonal, NaN when it was empty.  Rows are read in
  // order, so row i's cells lie in above_ from aboveStart_[i], by column.
  double aboveCell(std::size_t i, std::size_t j) const {
    const auto first = above_.begin() + static_cast<std::ptrdiff_t>(aboveStart_[i]);
    const auto last = above_.begin() + static_cast<std::ptrdiff_t>(aboveStart_[i + 1]);
    const auto found = std::lower_bound(
        first, last, j, [](const AboveCell& cell, std::size_t column) { return cell.column < column; });
    return found != last && found->column == j ? found->value
                                               : std::numeric_limits<double>::quiet_NaN();
  }

  struct AboveCell {
    std::size_t column;
    double value;
  };

  std::vector<std::string> header_;
  // The cells present above the diagonal, row by row: memory grows with the
  // cells the input holds, not with the square of the names.
  std::vector<AboveCell> above_;
  std::vector<std::size_t> aboveStart_;  // where each row read so far begins in above_
  std::size_t done_ = 0;                 // rows of judgements read
};

}  // namespace

void FormReader::row(std::size_t row, const Fields& fields) {
  if (hasHeader_ && !headerSeen_) {
    headerSeen_ = true;
    picker_.readHeader(row, fields);
    return;
  }
  sawData_ = true;
  readRow(row, picker_.pick(row, fields));
}

bool FormReader::skipsMissing(std::size_t row, const Fields& fields) {
  if (!missing_.containsAny(fields)) return false;
  if (skipped_++ == 0) firstSkipped_ = row;
  return true;
}

std::string FormReader::skippedNote() const {
  if (skipped_ == 0) return {};
  const std::string cells = missing_.described();
  if (skipped_ == 1)
    return "quorin-import: note: skipped row " + count(firstSkipped_) +
           ", which has a missing cell (" + cells + ")\n";
  return "quorin-import: note: skipped " + count(skipped_) + " rows that have a missing cell (" +
         cells + "), the first in row " + count(firstSkipped_) + "\n";
}

std::unique_ptr<FormReader> makeFormReader(const Options& options) {
  switch (options.form) {
    case Form::scores: return std::make_unique<ScoresReader>(options);
    case Form::matrix: return std::make_unique<MatrixReader>(options);
    case Form::pairs: break;
  }
  return std::make_unique<PairsReader>(options);
}

}  // namespace quorin::importer
