/*
 * Turns the chosen columns into 0-based places in a row and cuts rows down to them. Columns given
 * by number get their place in the constructor, those given by name only in readHeader, which must
 * therefore run before the first pick when names are used. Both raise width_, which pick checks
 * before it indexes a row. The missing-cell texts are a separate list, compared with cells
 * exactly, case included.
 */
#include "import/columns.h"

#include <algorithm>
#include <utility>

#include "import/fail.h"

namespace quorin::importer {
namespace {

// The header's fields for a message, at most the first 20.
std::string headerList(const Fields& header) {
  constexpr std::size_t kShown = 20;
  std::string list;
  for (std::size_t k = 0; k < header.size() && k < kShown; ++k)
    list += (k == 0 ? "" : ", ") + quoted(header[k]);
  if (header.size() > kShown) list += ", ...";
  return list;
}

}  // namespace

FieldPicker::FieldPicker(std::vector<ColumnEntry> columns) : columns_(std::move(columns)) {
  for (const ColumnEntry& column : columns_) {
    // Number 0 marks a column given by name, whose place 0 only holds the slot until the header is
    // read; number 3 gives place 2 and width_ 3.
    place_.push_back(column.number == 0 ? 0 : column.number - 1);
    width_ = std::max(width_, column.number);
  }
}

void FieldPicker::readHeader(std::size_t row, const Fields& header) {
  if (columns_.empty()) return;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const ColumnEntry& column = columns_[c];
    if (column.number == 0) {
      const auto first = std::find(header.begin(), header.end(), column.name);
      if (first == header.end())
        failRow(row, "the header has no field " + quoted(column.name) + " for --columns; its "
                     "fields are " + headerList(header));
      const auto second = std::find(first + 1, header.end(), column.name);
      if (second != header.end())
        failRow(row, "the header has " + quoted(column.name) + " twice (fields " +
                         std::to_string(first - header.begin() + 1) + " and " +
                         std::to_string(second - header.begin() + 1) +
                         "); give --columns the field number instead");
      place_[c] = static_cast<std::size_t>(first - header.begin());
      width_ = std::max(width_, place_[c] + 1);
    }
    // A numbered column may lie past a short header; its empty heading keeps headings_ in step
    // with place_.
    headings_.emplace_back(place_[c] < header.size() ? header[place_[c]] : std::string_view());
  }
}

const Fields& FieldPicker::pick(std::size_t row, const Fields& fields) {
  if (columns_.empty()) return fields;
  if (fields.size() < width_) {
    // Reports the column furthest right: with columns 2, 5, 3 and a row of four fields, index 1 is
    // named as field 5.
    const std::size_t last = static_cast<std::size_t>(
        std::max_element(place_.begin(), place_.end()) - place_.begin());
    failRow(row, "found " + std::to_string(fields.size()) + " fields, but --columns reads " +
                     fieldName(last));
  }
  picked_.clear();
  // Copies views, not text, so the row's characters must outlive the result.
  for (const std::size_t place : place_) picked_.push_back(fields[place]);
  return picked_;
}

std::string FieldPicker::fieldName(std::size_t k) const {
  if (columns_.empty()) return "field " + std::to_string(k + 1);
  std::string name = "field " + std::to_string(place_[k] + 1);
  if (k < headings_.size() && !headings_[k].empty()) name += " (" + headings_[k] + ")";
  return name;
}

bool MissingCells::contains(std::string_view text) const {
  return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

bool MissingCells::containsAny(const Fields& fields) const {
  return std::any_of(fields.begin(), fields.end(),
                     [this](std::string_view text) { return contains(text); });
}

std::string MissingCells::described() const {
  std::string text;
  // Testing k == 0 first keeps "or" away from a single text; three are joined as a, b or c.
  for (std::size_t k = 0; k < texts_.size(); ++k)
    text += (k == 0 ? "" : k + 1 == texts_.size() ? " or " : ", ") + quoted(texts_[k]);
  return text;
}

}  // namespace quorin::importer
