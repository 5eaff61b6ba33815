/*
 * Checks how readCsv splits text into rows and fields, and how it numbers the rows. Each text goes
 * through readText, which opens it as an in-memory stream and lets a Recorder collect what the
 * reader hands to its sink. The result pairs those rows with the reader's own count, and the two
 * can differ because blank lines are counted but not handed over. Malformed quoting shows up as a
 * RunEnded exception with a message on stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "import/csv_rows.h"
#include "run_end.h"

namespace quorin::importer {
namespace {

struct Row {
  std::size_t number;
  std::vector<std::string> fields;
  // EXPECT_EQ on whole vectors of rows needs this; the row number is compared too, so a shifted
  // count fails even when the fields agree.
  bool operator==(const Row& other) const {
    return number == other.number && fields == other.fields;
  }
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  out << row.number << ":";
  for (const std::string& field : row.fields) out << " [" << field << "]";
  return out;
}

class Recorder : public RowSink {
 public:
  void row(std::size_t row, const std::vector<std::string_view>& fields) override {
    // The views own no text, so the fields are copied into strings that remain valid after the
    // call.
    rows.push_back({row, std::vector<std::string>(fields.begin(), fields.end())});
  }
  std::vector<Row> rows;
};

// The rows of `text` read as CSV, and the count of all rows.
std::pair<std::vector<Row>, std::size_t> readText(const std::string& text, char delimiter = ',') {
  std::string copy = text;  // fmemopen wants a writable buffer of nonzero size
  copy.push_back('\0');
  // For a non-empty text the size leaves out the appended null byte, so the reader does not see
  // it. The stream is declared after the buffer and is therefore closed before the buffer is
  // freed, also when readCsv throws.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
      fmemopen(copy.data(), text.size() == 0 ? 1 : text.size(), "r"), std::fclose);
  Recorder recorder;
  const std::size_t rows = readCsv(in.get(), delimiter, "test", recorder);
  return {recorder.rows, rows};
}

// The quoted line break in "New\nYork" does not start a new row, blanks are trimmed even inside
// quotes (" kept " becomes "kept"), and the last row needs no line end.
TEST(ImportCsv, QuotedFieldsDoubledQuotesAndLineEnds) {
  const auto [rows, count] =
      readText("\xEF\xBB\xBFhead,tail\r\n\"New\nYork\",\"The \"\"Best\"\" Tea\"\r\n"
               "\"a,b\",\"\"\r\n  spaced , \" kept \" \r\nlast,row");
  const std::vector<Row> expected{{1, {"head", "tail"}},
                                  {2, {"New\nYork", "The \"Best\" Tea"}},
                                  {3, {"a,b", ""}},
                                  {4, {"spaced", "kept"}},
                                  {5, {"last", "row"}}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(count, 5u);
}

// Rows 1, 3, 4, 5 and 7 are blank, whether empty or only spaces, so "c,d" arrives as row 6. The
// final line end closes row 7 and opens no eighth.
TEST(ImportCsv, BlankLinesCountAsRowsButAreNotHanded) {
  const auto [rows, count] = readText("\na,b\n\r\n   \n\r\nc,d\n\n");
  const std::vector<Row> expected{{2, {"a", "b"}}, {6, {"c", "d"}}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(count, 7u);
}

TEST(ImportCsv, OtherDelimiters) {
  const auto tabbed = readText("a b\t c \t1,5\n", '\t').first;
  EXPECT_EQ(tabbed, (std::vector<Row>{{1, {"a b", "c", "1,5"}}}));
  const auto semicolons = readText("a;\"b;c\";1,5\n", ';').first;
  EXPECT_EQ(semicolons, (std::vector<Row>{{1, {"a", "b;c", "1,5"}}}));
}

TEST(ImportCsv, ByteOrderMarkOnlyAtTheStart) {
  EXPECT_EQ(readText("\xEF\xBB\xBF").second, 0u);
  EXPECT_EQ(readText("a,\xEF\xBB\xBF").first,
            (std::vector<Row>{{1, {"a", "\xEF\xBB\xBF"}}}));
}

TEST(ImportCsv, FieldsAcrossReadBlocks) {
  // A quoted field that runs across the 64 KiB blocks of the reader.
  const std::string longName(70000, 'x');
  // The closing quote lies at byte 70005, past the first 65536, and the short row after it shows
  // that reading resumes in the right place.
  const std::string text = "a,b\n\"" + longName + "\",c\nd,e\n";
  const auto [rows, count] = readText(text);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (Row{2, {longName, "c"}}));
  EXPECT_EQ(rows[2], (Row{3, {"d", "e"}}));
}

TEST(ImportCsv, MalformedQuotingEndsTheRunAtItsRow) {
  // In turn: a quote inside an unquoted field, text after a closing quote, and a quote that is
  // never closed. The last one is reported at the row where it opens.
  for (const char* text : {"a,b\nc,d\"e\n", "a,b\n\"c\"d,e\n", "a,b\n\"c,d\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(readText(text), RunEnded) << text;
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("quorin-import: row 2: ", 0), 0u) << message;
  }
}

}  // namespace
}  // namespace quorin::importer
