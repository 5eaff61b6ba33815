#include "text/list_ranges.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parallel.h"
#include "progress.h"
#include "text/numbers.h"

namespace quorin {

namespace {

// Bytes the joined text drops (outside comments).
bool isLineByte(char c) { return c == '\n' || c == '\r' || c == '\t'; }

// Bytes an element loses before it is read: whitespace and braces.
constexpr std::array<bool, 256> elementIgnoredBytes() {
  std::array<bool, 256> ignored{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r', '{', '}'}) ignored[c] = true;
  return ignored;
}

bool isElementIgnored(char c) {
  static constexpr std::array<bool, 256> kIgnored = elementIgnoredBytes();
  return kIgnored[static_cast<unsigned char>(c)];
}

// Past the comment that starts at or before `p`: just after its line feed.
const char* afterComment(const char* p, const char* end) {
  const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  return lineEnd == nullptr ? end : static_cast<const char*>(lineEnd) + 1;
}

// Past ignored bytes and comments.
const char* skipBlank(const char* p, const char* end) {
  while (p < end) {
    if (isElementIgnored(*p))
      ++p;
    else if (*p == '#')
      p = afterComment(p, end);
    else
      break;
  }
  return p;
}

// The "," that ends the element starting at `p` (outside comments), or `end`.
const char* elementEnd(const char* p, const char* end) {
  while (p < end) {
    if (*p == ',') return p;
    if (*p == '#')
      p = afterComment(p, end);
    else
      ++p;
  }
  return end;
}

// The element [p, end) joined, without its ignored bytes.
void cleanElement(const char* p, const char* end, std::string& out) {
  out.clear();
  while (p < end) {
    if (*p == '#') {
      p = afterComment(p, end);
      continue;
    }
    if (!isElementIgnored(*p)) out.push_back(*p);
    ++p;
  }
}

// Calls emit(value) for each element of `range`; false at the first faulty
// one.  Most elements are one plain number followed by a ",": leading(first,
// last, value) reads those in place; any other is joined and cleaned first,
// then parse(text, value) reads it.
template <typename T, typename Leading, typename Parse, typename Emit>
bool forEachNumber(std::string_view range, Leading leading, Parse parse, ListFault& fault,
                   Emit emit) {
  const char* p = range.data();
  const char* const end = p + range.size();
  std::string scratch;
  for (std::size_t element = 0;; ++element) {
    p = skipBlank(p, end);
    if (p == end) return true;  // an empty range, or nothing after a final ","
    T value{};
    const char* next = leading(p, end, value);
    if (next != nullptr) next = skipBlank(next, end);
    if (next == nullptr || (next < end && *next != ',')) {
      next = elementEnd(p, end);
      cleanElement(p, next, scratch);
      if (!parse(std::string_view(scratch), value)) {
        fault.element = element;
        fault.text = scratch;
        return false;
      }
    }
    emit(value);
    if (next == end) return true;
    p = next + 1;
  }
}

bool plainNameByte(char c) { return !isElementIgnored(c) && c != '#' && c != ','; }

// Calls emit(name) for each element of `range`.
template <typename Emit>
void forEachName(std::string_view range, Emit emit) {
  const char* p = range.data();
  const char* const end = p + range.size();
  std::string scratch;
  for (;;) {
    p = skipBlank(p, end);
    const char* q = p;
    while (q < end && plainNameByte(*q)) ++q;
    const char* next = skipBlank(q, end);
    if (next == end || *next == ',') {
      if (next == end && p == q) return;  // nothing after a final ","
      emit(std::string_view(p, static_cast<std::size_t>(q - p)));
    } else {
      next = elementEnd(p, end);
      cleanElement(p, next, scratch);
      if (next == end && scratch.empty()) return;
      emit(std::string_view(scratch));
    }
    if (next == end) return;
    p = next + 1;
  }
}

// ------------------------------------------------------------- parallel lists

// Element starts of `body` about every `chunkBytes`: the cuts of its ranges.
std::vector<std::size_t> rangeCuts(std::string_view body, std::uint64_t bodyOffset,
                                   const std::vector<ByteSpan>& comments,
                                   std::size_t chunkBytes) {
  std::vector<std::size_t> cuts{0};
  if (chunkBytes == 0) chunkBytes = 1;
  for (std::size_t from = chunkBytes; from < body.size(); from += chunkBytes) {
    if (from < cuts.back()) continue;
    const std::size_t cut =
        alignToElement(body, from, insideComment(comments, bodyOffset + from));
    if (cut == std::string_view::npos || cut >= body.size()) break;
    if (cut > cuts.back()) cuts.push_back(cut);
  }
  cuts.push_back(body.size());
  return cuts;
}

// Parses each range into its place of `out`, counted first so that the
// list is stored once; the fault of the first faulty range wins.
template <typename T, typename Leading, typename Parse>
bool parseNumberList(std::string_view body, std::uint64_t bodyOffset,
                     const std::vector<ByteSpan>& comments, std::vector<T>& out,
                     ListFault& fault, std::size_t chunkBytes, Leading leading, Parse parse) {
  const std::vector<std::size_t> cuts = rangeCuts(body, bodyOffset, comments, chunkBytes);
  const std::size_t ranges = cuts.size() - 1;
  auto range = [&](std::size_t r) { return body.substr(cuts[r], cuts[r + 1] - cuts[r]); };
  std::vector<std::size_t> first(ranges + 1, 0);
  forEachBlock(ranges, 1, [&](std::size_t r, std::size_t, std::size_t) {
    first[r + 1] = countElements(range(r));
  });
  for (std::size_t r = 0; r < ranges; ++r) first[r + 1] += first[r];
  const std::size_t before = out.size();
  out.resize(before + first[ranges]);
  std::vector<ListFault> faults(ranges);
  std::vector<char> faulty(ranges, 0);
  forEachBlock(ranges, 1, [&](std::size_t r, std::size_t, std::size_t) {
    T* const at = out.data() + before + first[r];
    std::size_t n = 0;
    faulty[r] = !forEachNumber<T>(range(r), leading, parse, faults[r],
                                  [&](T value) { at[n++] = value; });
    progress::advance(range(r).size());
  });
  for (std::size_t r = 0; r < ranges; ++r) {
    if (!faulty[r]) continue;
    const std::size_t element = first[r] + faults[r].element;
    out.resize(before + element);
    fault = std::move(faults[r]);
    fault.element = element;
    return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------ statements

const std::vector<std::string>& flowKeywords() {
  static const std::vector<std::string> kKeywords{"flowname", "base",       "vertices",
                                                  "idxin",    "idxout",     "flownorm",
                                                  "flowvalues", "aggmethod", "Xrange"};
  return kKeywords;
}

namespace {

// For each byte, a bit per keyword that ends with it.
std::array<std::uint16_t, 256> keywordEndings() {
  std::array<std::uint16_t, 256> endings{};
  const std::vector<std::string>& words = flowKeywords();
  for (std::size_t k = 0; k < words.size(); ++k)
    endings[static_cast<unsigned char>(words[k].back())] |= static_cast<std::uint16_t>(1u << k);
  return endings;
}

// A statement's colon and first brace are its end when it has none.
void closeStatement(StatementPosition& statement) {
  if (statement.colon == UINT64_MAX) statement.colon = statement.end;
  if (statement.firstBrace == UINT64_MAX) statement.firstBrace = statement.end;
}

}  // namespace

void StatementScanner::startStatement(std::uint64_t at) {
  keyElsewhere_ = false;
  current_ = StatementPosition{};
  current_.begin = at;
  current_.colon = current_.firstBrace = UINT64_MAX;
  joined_ = 0;
}

void StatementScanner::endStatement(std::uint64_t at) {
  current_.end = at;
  closeStatement(current_);
  layout_.statements.push_back(std::move(current_));
}

// No keyword has a prefix that is also its suffix, so counting every
// occurrence counts what a scan that never overlaps matches finds.
void StatementScanner::joinedByte(char c, std::uint64_t at) {
  static const std::array<std::uint16_t, 256> kEndings = keywordEndings();
  recent_[joined_ & 15] = c;
  ++joined_;
  if (current_.colon == UINT64_MAX) {
    if (c == ':')
      current_.colon = at;
    else if (c != ' ' && c != '\v' && c != '\f' && !keyElsewhere_)
      current_.key.push_back(c);
  }
  if (c == '{') {
    ++current_.openBraces;
    if (current_.firstBrace == UINT64_MAX) current_.firstBrace = at;
  } else if (c == '}') {
    ++current_.closeBraces;
  }
  std::uint16_t candidates = kEndings[static_cast<unsigned char>(c)];
  if (candidates == 0) return;
  const std::vector<std::string>& words = flowKeywords();
  for (std::size_t k = 0; candidates != 0; ++k, candidates >>= 1) {
    if ((candidates & 1u) == 0) continue;
    const std::string& word = words[k];
    if (word.size() > joined_) continue;
    const std::uint64_t start = joined_ - word.size();
    bool match = true;
    for (std::size_t i = 0; i + 1 < word.size() && match; ++i)
      match = recent_[(start + i) & 15] == word[i];
    if (match) ++current_.keywords;
  }
}

namespace {

// Bytes a scan must look at one by one; the others are joined bytes that
// change nothing but the count and the last bytes seen.
std::array<bool, 256> scannerSpecialBytes() {
  std::array<bool, 256> special{};
  for (const unsigned char c : {';', '#', '\n', '\r', '\t', '{', '}', ':'}) special[c] = true;
  for (const std::string& word : flowKeywords()) special[static_cast<unsigned char>(word.back())] = true;
  return special;
}

// Past the 16-byte blocks from `p` that hold only bytes from " " to "9"
// other than "#": digits, blanks, commas, signs and points, none of them
// special.  Lists of numbers are mostly such blocks.
const char* skipPlainBlocks(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i nine = _mm_set1_epi8('9');
  const __m128i hash = _mm_set1_epi8('#');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparisons: bytes of 128 and above count as below " ".
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi8(bytes, nine), _mm_cmplt_epi8(bytes, space)),
                     _mm_cmpeq_epi8(bytes, hash));
    if (_mm_movemask_epi8(odd) != 0) break;
    p += 16;
  }
#else
  (void)end;
#endif
  return p;
}

}  // namespace

// A run of joined bytes none of which is special.
void StatementScanner::joinedRun(const char* bytes, std::size_t size, std::uint64_t at) {
  if (current_.colon == UINT64_MAX && !keyElsewhere_) {  // the key is still being read
    for (std::size_t k = 0; k < size; ++k) joinedByte(bytes[k], at + k);
    return;
  }
  for (std::size_t k = size > 16 ? size - 16 : 0; k < size; ++k)
    recent_[(joined_ + k) & 15] = bytes[k];
  joined_ += size;
}

void StatementScanner::feed(std::string_view piece) {
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  static const std::array<bool, 256> kSpecial = scannerSpecialBytes();
  std::size_t i = 0;
  if (offset_ == 0) {
    if (piece.size() >= 3 && std::memcmp(piece.data(), kByteOrderMark, 3) == 0) i = 3;
    startStatement(i);
  }
  const char* const data = piece.data();
  const std::size_t size = piece.size();
  while (i < size) {
    if (inComment_) {
      const void* lineEnd = std::memchr(data + i, '\n', size - i);
      if (lineEnd == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data) + 1;
      layout_.comments.push_back({commentBegin_, offset_ + i});
      inComment_ = false;
      continue;
    }
    std::size_t run = static_cast<std::size_t>(skipPlainBlocks(data + i, data + size) - data);
    while (run < size && !kSpecial[static_cast<unsigned char>(data[run])]) ++run;
    if (run > i) {
      joinedRun(data + i, run - i, offset_ + i);
      i = run;
      if (i == size) break;
    }
    const char c = data[i];
    const std::uint64_t at = offset_ + i;
    if (c == ';') {
      endStatement(at);
      startStatement(at + 1);
    } else if (c == '#') {
      inComment_ = true;
      commentBegin_ = at;
    } else if (!isLineByte(c)) {
      joinedByte(c, at);
    }
    ++i;
  }
  offset_ += size;
}

FlowLayout StatementScanner::finish() {
  if (offset_ == 0) startStatement(0);
  if (inComment_) layout_.comments.push_back({commentBegin_, offset_});
  inComment_ = false;
  if (joined_ > 0) endStatement(offset_);
  FlowLayout layout = std::move(layout_);
  layout_ = FlowLayout{};
  offset_ = 0;
  return layout;
}

namespace {

// Where the pieces of a file start: 0, then just past the first line feed
// at or after every multiple of `chunkBytes` (no comment is open there),
// never within the first 3 bytes (a byte-order mark), and the file's end.
std::vector<std::size_t> scanCuts(std::string_view file, std::size_t chunkBytes) {
  std::vector<std::size_t> cuts{0};
  if (chunkBytes == 0) chunkBytes = 1;
  for (std::size_t from = std::max<std::size_t>(chunkBytes, 3); from < file.size(); from += chunkBytes) {
    if (from < cuts.back()) continue;
    const void* lineEnd = std::memchr(file.data() + from, '\n', file.size() - from);
    if (lineEnd == nullptr) break;
    const auto cut = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - file.data()) + 1;
    if (cut >= file.size()) break;
    cuts.push_back(cut);
  }
  cuts.push_back(file.size());
  return cuts;
}

// Up to `limit` joined bytes of file[from, to), `from` outside comments;
// with `keyOnly`, without the blanks a key drops.
std::string joinedPart(std::string_view file, std::size_t from, std::size_t to, std::size_t limit,
                       bool keyOnly) {
  std::string text;
  const char* const end = file.data() + to;
  for (const char* p = file.data() + from; p < end && text.size() < limit; ++p) {
    if (*p == '#') {
      p = afterComment(p, end) - 1;
    } else if (!isLineByte(*p) && !(keyOnly && (*p == ' ' || *p == '\v' || *p == '\f'))) {
      text.push_back(*p);
    }
  }
  return text;
}

// Keyword occurrences that begin in `before` and end in `after`.
std::uint64_t keywordsAcross(const std::string& before, const std::string& after) {
  const std::string text = before + after;
  std::uint64_t count = 0;
  for (const std::string& word : flowKeywords()) {
    for (std::size_t i = before.size() >= word.size() ? before.size() - word.size() + 1 : 0;
         i < before.size() && i + word.size() <= text.size(); ++i)
      count += text.compare(i, word.size(), word) == 0 ? 1 : 0;
  }
  return count;
}

// A statement that a cut has split: its parts so far, with the number and
// the last (up to 16) of its joined bytes.
struct OpenStatement {
  StatementPosition statement;  // colon and firstBrace UINT64_MAX while not found
  std::uint64_t joined = 0;
  std::string tail;
};

std::string lastJoined(const char (&recent)[16], std::uint64_t joined) {
  std::string tail;
  for (std::uint64_t i = joined > 16 ? joined - 16 : 0; i < joined; ++i) tail.push_back(recent[i & 15]);
  return tail;
}

// `open` followed by the part `next` of the same statement, which starts at
// `from` (a cut) and holds `joined` joined bytes, the last of them `tail`;
// `found(offset)` tells a colon or brace `next` has from none.
template <typename Found>
void extendStatement(std::string_view file, OpenStatement& open, const StatementPosition& next,
                     std::size_t from, std::uint64_t joined, const std::string& tail, Found found) {
  StatementPosition& s = open.statement;
  const std::string head = joinedPart(file, from, next.end, 16, false);
  s.keywords += next.keywords + keywordsAcross(open.tail, head);
  if (s.colon == UINT64_MAX) {
    s.key += joinedPart(file, from, found(next.colon) ? next.colon : next.end, SIZE_MAX, true);
    if (found(next.colon)) s.colon = next.colon;
  }
  if (s.firstBrace == UINT64_MAX && found(next.firstBrace)) s.firstBrace = next.firstBrace;
  s.openBraces += next.openBraces;
  s.closeBraces += next.closeBraces;
  s.end = next.end;
  open.tail = joined >= 16 ? tail : open.tail + head;
  if (open.tail.size() > 16) open.tail.erase(0, open.tail.size() - 16);
  open.joined += joined;
}

}  // namespace

FlowLayout scanStatements(std::string_view file, std::size_t chunkBytes) {
  const std::vector<std::size_t> cuts = scanCuts(file, chunkBytes);
  const std::size_t pieces = cuts.size() - 1;
  std::vector<StatementScanner> scanners(pieces);
  forEachBlock(pieces, 1, [&](std::size_t p, std::size_t, std::size_t) {
    StatementScanner& scanner = scanners[p];
    if (p > 0) {
      scanner.offset_ = cuts[p];
      scanner.startStatement(cuts[p]);
      scanner.keyElsewhere_ = true;
    }
    scanner.feed(file.substr(cuts[p], cuts[p + 1] - cuts[p]));
  });
  if (pieces == 1) return scanners[0].finish();
  FlowLayout layout = std::move(scanners[0].layout_);
  OpenStatement open{std::move(scanners[0].current_), scanners[0].joined_,
                     lastJoined(scanners[0].recent_, scanners[0].joined_)};
  for (std::size_t p = 1; p < pieces; ++p) {
    StatementScanner& scanner = scanners[p];
    FlowLayout& piece = scanner.layout_;
    layout.comments.insert(layout.comments.end(), piece.comments.begin(), piece.comments.end());
    if (piece.statements.empty()) {  // the statement goes on past this piece
      scanner.current_.end = cuts[p + 1];
      extendStatement(file, open, scanner.current_, cuts[p], scanner.joined_,
                      lastJoined(scanner.recent_, scanner.joined_),
                      [](std::uint64_t at) { return at != UINT64_MAX; });
      continue;
    }
    const StatementPosition& first = piece.statements.front();
    const std::uint64_t end = first.end;
    extendStatement(file, open, first, cuts[p], 0, std::string(), [end](std::uint64_t at) { return at != end; });
    closeStatement(open.statement);
    layout.statements.push_back(std::move(open.statement));
    layout.statements.insert(layout.statements.end(), std::make_move_iterator(piece.statements.begin() + 1),
                             std::make_move_iterator(piece.statements.end()));
    open = OpenStatement{std::move(scanner.current_), scanner.joined_,
                         lastJoined(scanner.recent_, scanner.joined_)};
  }
  StatementScanner& last = scanners[pieces - 1];
  if (last.inComment_) layout.comments.push_back({last.commentBegin_, file.size()});
  if (open.joined > 0) {
    open.statement.end = file.size();
    closeStatement(open.statement);
    layout.statements.push_back(std::move(open.statement));
  }
  return layout;
}

bool insideComment(const std::vector<ByteSpan>& comments, std::uint64_t offset) {
  const auto after = std::upper_bound(
      comments.begin(), comments.end(), offset,
      [](std::uint64_t at, const ByteSpan& span) { return at < span.begin; });
  return after != comments.begin() && offset < std::prev(after)->end;
}

std::string joinedText(std::string_view bytes, bool startsInComment) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (startsInComment) p = afterComment(p, end);
  std::string text;
  for (; p < end; ++p) {
    if (*p == '#')
      p = afterComment(p, end) - 1;
    else if (!isLineByte(*p))
      text.push_back(*p);
  }
  return text;
}

std::string elementText(std::string_view joined) {
  std::string text;
  cleanElement(joined.data(), joined.data() + joined.size(), text);
  return text;
}

std::size_t alignToElement(std::string_view bytes, std::size_t from, bool fromInComment) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin + std::min(from, bytes.size());
  if (fromInComment) p = afterComment(p, end);
  p = elementEnd(p, end);
  return p == end ? std::string_view::npos : static_cast<std::size_t>(p + 1 - begin);
}

// ---------------------------------------------------------------- list ranges

bool parseIndexRange(std::string_view range, std::vector<int>& out, ListFault& fault) {
  return forEachNumber<int>(range, leadingIndex, parseIndex, fault,
                            [&](int value) { out.push_back(value); });
}

bool parseFlowValueRange(std::string_view range, std::vector<double>& out, ListFault& fault) {
  return forEachNumber<double>(range, leadingFlowValue, parseFlowValue, fault,
                               [&](double value) { out.push_back(value); });
}

void parseNameRange(std::string_view range, NameList& out) {
  forEachName(range, [&](std::string_view name) { out.push_back(name); });
}

// Every piece before a "," is an element; the last piece only when it
// holds more than comments, whitespace and braces.
std::size_t countElements(std::string_view range) {
  const char* const begin = range.data();
  const char* const end = begin + range.size();
  const char* lastPiece = begin;
  std::size_t commas = 0;
  if (std::memchr(begin, '#', range.size()) == nullptr) {
    commas = static_cast<std::size_t>(std::count(begin, end, ','));
    if (commas > 0) {
      const void* last = nullptr;
      for (const char* p = end; p > begin && last == nullptr; --p)
        if (p[-1] == ',') last = p - 1;
      lastPiece = static_cast<const char*>(last) + 1;
    }
  } else {
    for (const char* p = elementEnd(begin, end); p < end; p = elementEnd(p + 1, end)) {
      ++commas;
      lastPiece = p + 1;
    }
  }
  return commas + (skipBlank(lastPiece, end) < end ? 1 : 0);
}

bool parseIndexList(std::string_view body, std::uint64_t bodyOffset,
                    const std::vector<ByteSpan>& comments, std::vector<int>& out,
                    ListFault& fault, std::size_t chunkBytes) {
  return parseNumberList(body, bodyOffset, comments, out, fault, chunkBytes, leadingIndex,
                         parseIndex);
}

bool parseFlowValueList(std::string_view body, std::uint64_t bodyOffset,
                        const std::vector<ByteSpan>& comments, std::vector<double>& out,
                        ListFault& fault, std::size_t chunkBytes) {
  return parseNumberList(body, bodyOffset, comments, out, fault, chunkBytes, leadingFlowValue,
                         parseFlowValue);
}

void parseNameList(std::string_view body, std::uint64_t bodyOffset,
                   const std::vector<ByteSpan>& comments, NameList& out,
                   std::size_t chunkBytes) {
  const std::vector<std::size_t> cuts = rangeCuts(body, bodyOffset, comments, chunkBytes);
  const std::size_t ranges = cuts.size() - 1;
  std::vector<NameList> parts(ranges);
  forEachBlock(ranges, 1, [&](std::size_t r, std::size_t, std::size_t) {
    parseNameRange(body.substr(cuts[r], cuts[r + 1] - cuts[r]), parts[r]);
    progress::advance(cuts[r + 1] - cuts[r]);
  });
  std::size_t names = out.size();
  std::size_t bytes = out.bytes();
  for (const NameList& part : parts) {
    names += part.size();
    bytes += part.bytes();
  }
  out.reserve(names, bytes);
  for (NameList& part : parts) {
    out.append(part);
    part = NameList{};
  }
}

}  // namespace quorin
