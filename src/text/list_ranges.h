// The rules of the flow-file reader on the raw bytes of a file: where its
// statements lie, and the elements of any stretch of a list.  The reader
// applies them to the whole file; a process that reads only part of a file
// applies them to the part it read, with offsets counted in the whole file.
//
// The text a statement means is its raw bytes "joined": line feeds, carriage
// returns and tabs dropped, and a "#" with the rest of its line dropped
// (comments).  Statements end at ";" (outside comments).  A list's body is
// what follows the statement's first ":"; its elements are the pieces
// between "," (outside comments), each without comments, whitespace and
// braces; a last piece after a final "," that is empty so is no element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "name_list.h"

namespace quorin {

// Bytes [begin, end) of a file.
struct ByteSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The reserved words a statement may start with, in the order the reader's
// messages list them.
const std::vector<std::string>& flowKeywords();

// One statement, by raw file offsets.
struct StatementPosition {
  std::uint64_t begin = 0;   // its first byte
  std::uint64_t end = 0;     // its ";", or the end of the file
  std::uint64_t colon = 0;   // its first ":" outside comments; `end` when it has none
  std::uint64_t firstBrace = 0;  // its first "{" outside comments; `end` when it has none
  std::string key;           // the joined text before the colon, whitespace removed
  std::uint64_t openBraces = 0;   // "{" and "}" outside comments
  std::uint64_t closeBraces = 0;
  std::uint64_t keywords = 0;     // occurrences of flowKeywords() in the joined statement
  // The list body: after the colon up to the end (empty without a colon).
  ByteSpan body() const { return {colon < end ? colon + 1 : end, end}; }
};

struct FlowLayout {
  std::vector<StatementPosition> statements;
  std::vector<ByteSpan> comments;  // each from its "#" to just past its line feed (or the end)
};

// Finds the statements of a file fed to it piece by piece, in order from
// its first byte.  The first piece must hold the file's first 3 bytes (or
// all of it when shorter): a UTF-8 byte-order mark there is skipped.  A
// piece after the last ";" is a statement only when its joined text is not
// empty; every piece before a ";" is one, even an empty one.
FlowLayout scanStatements(std::string_view file, std::size_t chunkBytes);

class StatementScanner {
 public:
  void feed(std::string_view piece);
  FlowLayout finish();

 private:
  friend FlowLayout scanStatements(std::string_view file, std::size_t chunkBytes);

  void startStatement(std::uint64_t at);
  void endStatement(std::uint64_t at);
  void joinedByte(char c, std::uint64_t at);
  void joinedRun(const char* bytes, std::size_t size, std::uint64_t at);

  FlowLayout layout_;
  StatementPosition current_;
  std::uint64_t offset_ = 0;        // file offset of the next byte fed
  std::uint64_t joined_ = 0;        // joined bytes of the current statement
  std::uint64_t commentBegin_ = 0;
  bool inComment_ = false;
  char recent_[16] = {};            // the last joined bytes, by joined_ % 16
  bool keyElsewhere_ = false;       // the statement began before this scan, which skips its key
};

// The whole file at once: cut after a line feed about every `chunkBytes`
// (where no comment is open), the pieces scanned on the threads and the
// statements that cross a cut joined, so that the layout is the one a
// single scan finds.
constexpr std::size_t kScanChunkBytes = std::size_t{1} << 22;
FlowLayout scanStatements(std::string_view file, std::size_t chunkBytes = kScanChunkBytes);

// Whether byte `offset` lies in a comment (sorted `comments` of a FlowLayout).
bool insideComment(const std::vector<ByteSpan>& comments, std::uint64_t offset);

// The joined text of `bytes`; `startsInComment` when bytes[0] lies in a comment.
std::string joinedText(std::string_view bytes, bool startsInComment);

// An element's joined text as it is read: without whitespace and braces.
std::string elementText(std::string_view joined);

// Where the element after position `from` of `bytes` starts: just past the
// first "," at or after `from` outside comments, or npos when `bytes` holds
// none.  `fromInComment`: whether bytes[from] lies in a comment.
std::size_t alignToElement(std::string_view bytes, std::size_t from, bool fromInComment);

// A list element that is no number of the list's kind.
struct ListFault {
  std::size_t element = 0;  // its position among the elements of the range parsed
  std::string text;         // the element as messages show it: joined, whitespace and braces gone
};

// Elements of `range`, a stretch of a list body that starts at an element
// start (the body's first byte, or just past a "," outside comments) and
// ends at the body's end or just past a "," (as alignToElement gives).  A
// range split so anywhere yields, range by range, the elements of the whole.
// The number parsers append the values up to the first faulty element and
// return false there, with `fault` describing it.
bool parseIndexRange(std::string_view range, std::vector<int>& out, ListFault& fault);
bool parseFlowValueRange(std::string_view range, std::vector<double>& out, ListFault& fault);
void parseNameRange(std::string_view range, NameList& out);

// The elements in `range` (as the parsers above count them).
std::size_t countElements(std::string_view range);

// A whole list body at `bodyOffset` of the file whose comments are given,
// parsed in ranges of about `chunkBytes` on all threads.  Results and the
// fault reported (the first in list order) are those of one range parse.
constexpr std::size_t kListChunkBytes = std::size_t{1} << 20;
bool parseIndexList(std::string_view body, std::uint64_t bodyOffset,
                    const std::vector<ByteSpan>& comments, std::vector<int>& out,
                    ListFault& fault, std::size_t chunkBytes = kListChunkBytes);
bool parseFlowValueList(std::string_view body, std::uint64_t bodyOffset,
                        const std::vector<ByteSpan>& comments, std::vector<double>& out,
                        ListFault& fault, std::size_t chunkBytes = kListChunkBytes);
void parseNameList(std::string_view body, std::uint64_t bodyOffset,
                   const std::vector<ByteSpan>& comments, NameList& out,
                   std::size_t chunkBytes = kListChunkBytes);

}  // namespace quorin
