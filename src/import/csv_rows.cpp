#include "import/csv_rows.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "import/blanks.h"
#include "import/fail.h"

namespace quorin::importer {
namespace {

// The parser drops these around unquoted fields (blanks and tabs when it is
// given no function); the delimiter is never one.
int isBlankOnly(unsigned char c) { return c == ' '; }
int isTabOnly(unsigned char c) { return c == '\t'; }

// Collects the fields of the current record and numbers the records.
class Collector {
 public:
  explicit Collector(RowSink& sink) : sink_(sink) {}

  static void field(void* data, std::size_t size, void* self) {
    static_cast<Collector*>(self)->addField(static_cast<const char*>(data), size);
  }
  static void end(int terminator, void* self) {
    static_cast<Collector*>(self)->endRecord(terminator);
  }

  std::size_t rows() const { return rows_; }

 private:
  void addField(const char* data, std::size_t size) {
    bounds_.emplace_back(text_.size(), size);
    text_.append(data == nullptr ? "" : data, size);
  }

  // The parser reports every line end outside a record as an empty record;
  // the line feed of a CRLF pair that ended a record is not a row of its own.
  void endRecord(int terminator) {
    const bool crlfTail = bounds_.empty() && terminator == '\n' && previous_ == '\r';
    previous_ = terminator;
    if (crlfTail) return;
    ++rows_;
    if (!isBlankRecord()) {
      fields_.clear();
      for (const auto& [start, size] : bounds_)
        fields_.push_back(trimmed(std::string_view(text_).substr(start, size)));
      sink_.row(rows_, fields_);
    }
    bounds_.clear();
    text_.clear();
  }

  bool isBlankRecord() const {
    return bounds_.empty() ||
           (bounds_.size() == 1 && trimmed(std::string_view(text_)).empty());
  }

  RowSink& sink_;
  std::string text_;  // the fields of the current record, back to back
  std::vector<std::pair<std::size_t, std::size_t>> bounds_;
  std::vector<std::string_view> fields_;
  std::size_t rows_ = 0;
  int previous_ = 0;
};

// Owns the parser state of the library.
class Parser {
 public:
  explicit Parser(char delimiter) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0)
      fail("out of memory");
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser_, delimiter == '\t'  ? isBlankOnly
                                 : delimiter == ' ' ? isTabOnly
                                                    : nullptr);
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void parse(const char* data, std::size_t size, Collector& collector) {
    if (csv_parse(&parser_, data, size, Collector::field, Collector::end, &collector) != size)
      failParse(collector);
  }
  void finish(Collector& collector) {
    if (csv_fini(&parser_, Collector::field, Collector::end, &collector) != 0)
      failRow(collector.rows() + 1, "a quoted field is not closed before the end of the input");
  }

 private:
  [[noreturn]] void failParse(const Collector& collector) {
    if (csv_error(&parser_) == CSV_EPARSE)
      failRow(collector.rows() + 1,
              "malformed quoting: a quote may only enclose a whole field, and a quote inside a "
              "quoted field is written twice");
    fail(csv_strerror(csv_error(&parser_)));
  }

  csv_parser parser_{};
};

}  // namespace

std::size_t readCsv(std::FILE* in, char delimiter, const char* inputName, RowSink& sink) {
  Parser parser(delimiter);
  Collector collector(sink);
  std::string buffer(1 << 16, '\0');
  bool first = true;
  while (true) {
    std::size_t size = std::fread(buffer.data(), 1, buffer.size(), in);
    if (size == 0) break;
    const char* data = buffer.data();
    // fread fills the whole buffer unless the input ends, so the first
    // chunk holds the three bytes of a byte-order mark if there is one.
    if (first && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
      data += 3;
      size -= 3;
    }
    first = false;
    parser.parse(data, size, collector);
  }
  if (std::ferror(in))
    fail(std::string("error reading ") + quoted(inputName) + ": " + std::strerror(errno));
  parser.finish(collector);
  return collector.rows();
}

}  // namespace quorin::importer
