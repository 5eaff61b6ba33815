// Reading a flow file on all ranks, each rank parsing only its own stretch
// of every list.
//
// Rank 0 first finds the statements' positions in one pass over the file
// (holding no list).  Each list body is cut at P - 1 nominal offsets, every
// cut moved to the start of the next element, so that neighbouring ranks
// agree on it without talking; each rank reads its stretch with pread and
// parses it with the reader's own rules.  The elements are counted and
// numbered across the ranks; the arcs' heads, tails and values, which may lie
// on different ranks, then move to the rank holding their arc's block.  The
// vertex blocks are the stretches of the vertex list as parsed, so names
// never move.
//
// Errors: quorin's message for a faulty file depends on the order in which
// its reader meets the faults (statements in order, then the checks of the
// whole list).  Rather than rebuild that order across ranks, any fault or
// unusual form found here (a list statement repeated or out of order, a
// file that is not a regular file, a faulty element, a failed check) makes
// rank 0 read the file with quorin's own reader.  On a faulty file it writes
// quorin's exact message and the run ends on every rank with quorin's status;
// holding the whole file for that moment costs nothing that lasts.  A valid
// file in a form this path does not take is then handed out from rank 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow.h"
#include "mpi/comm/block_exchange.h"
#include "mpi/spread/distributed_flow.h"
#include "run_end.h"
#include "text/list_ranges.h"
#include "text/zels.h"

namespace quorin::mpi {

namespace {

// The file, open for reading at any offset.
class RawFile {
 public:
  explicit RawFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool regular() const {
    struct stat info {};
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  }
  // Bytes [begin, end); false on a read error or a short file.
  bool read(std::uint64_t begin, std::uint64_t end, std::string& bytes) const {
    bytes.resize(static_cast<std::size_t>(end - begin));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd_, &bytes[done], bytes.size() - done, static_cast<off_t>(begin + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

enum List : std::size_t { vertices, idxin, idxout, flowvalues, lists };
constexpr std::array<const char*, lists> kListKeys{"vertices", "idxin", "idxout", "flowvalues"};

// What rank 0 finds in its pass over the file, sent to every rank.
struct Layout {
  bool regular = false;  // a form this path reads
  std::array<ByteSpan, lists> bodies{};
  std::vector<ByteSpan> comments;
  std::vector<StatementPosition> statements;  // rank 0 only
};

bool statementRegular(const StatementPosition& s) {
  if (zelS::parenthesesProblem(s.openBraces, s.closeBraces) != nullptr) return false;
  if (s.keywords > 1 || s.colon >= s.end || s.firstBrace < s.colon) return false;
  const auto& keys = flowKeywords();
  return std::find(keys.begin(), keys.end(), s.key) != keys.end();
}

// The list statements once each, in the order the reader needs them, after a
// flow name; every statement well formed.
bool layoutRegular(Layout& layout) {
  if (layout.statements.empty()) return false;
  std::array<int, lists> seen{};
  bool named = false;
  std::size_t next = vertices;
  for (const StatementPosition& s : layout.statements) {
    if (!statementRegular(s)) return false;
    if (s.key == "flowname") named = true;
    for (std::size_t list = 0; list < lists; ++list) {
      if (s.key != kListKeys[list]) continue;
      if (list != next || !named || seen[list]++ != 0) return false;
      layout.bodies[list] = s.body();
      ++next;
    }
  }
  return next == lists;
}

Layout scanLayout(const RawFile& file) {
  Layout layout;
  if (!file.regular()) return layout;
  StatementScanner scanner;
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  std::string piece(kPiece, '\0');
  for (std::uint64_t at = 0;;) {
    const ssize_t got = ::pread(file.fd(), piece.data(), kPiece, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return layout;
    if (got == 0) break;
    scanner.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    at += static_cast<std::uint64_t>(got);
  }
  FlowLayout found = scanner.finish();
  layout.statements = std::move(found.statements);
  layout.comments = std::move(found.comments);
  layout.regular = layoutRegular(layout);
  return layout;
}

// Comments travel as one broadcast; a file with more than this many is read
// by rank 0 alone.
constexpr std::size_t kMaxComments = std::size_t{1} << 24;

void shareLayout(const Ranks& ranks, Layout& layout) {
  int regular = layout.regular && layout.comments.size() <= kMaxComments ? 1 : 0;
  MPI_Bcast(&regular, 1, MPI_INT, 0, ranks.comm);
  layout.regular = regular == 1;
  if (!layout.regular) return;
  MPI_Bcast(layout.bodies.data(), static_cast<int>(sizeof layout.bodies), MPI_BYTE, 0, ranks.comm);
  std::uint64_t comments = layout.comments.size();
  MPI_Bcast(&comments, 1, MPI_UINT64_T, 0, ranks.comm);
  layout.comments.resize(static_cast<std::size_t>(comments));
  MPI_Bcast(layout.comments.data(), static_cast<int>(comments * sizeof(ByteSpan)), MPI_BYTE, 0, ranks.comm);
}

// Where the element at or after offset `x` of `body` starts (the body's end
// when none does); the same on every rank.
std::uint64_t cutAt(const RawFile& file, const std::vector<ByteSpan>& comments, ByteSpan body,
                    std::uint64_t x, bool& ok) {
  if (x <= body.begin) return body.begin;
  std::string window;
  for (std::uint64_t from = x, size = 4096; from < body.end; size *= 2) {
    const std::uint64_t end = std::min(body.end, from + size);
    if (!file.read(from, end, window)) {
      ok = false;
      return body.end;
    }
    const std::size_t p = alignToElement(window, 0, insideComment(comments, from));
    if (p != std::string_view::npos) return from + p;
    from = end;
  }
  return body.end;
}

// This rank's stretch of `body`: from its nominal share's first element to
// the next rank's.
ByteSpan stretchOf(const Ranks& ranks, const RawFile& file, const std::vector<ByteSpan>& comments, ByteSpan body,
                   bool& ok) {
  const std::uint64_t length = body.end - body.begin;
  const auto nominal = [&](int r) {
    return body.begin + static_cast<std::uint64_t>(evenBlockStart(static_cast<std::int64_t>(length), r, ranks.size));
  };
  return {cutAt(file, comments, body, nominal(ranks.rank), ok),
          ranks.rank + 1 == ranks.size ? body.end : cutAt(file, comments, body, nominal(ranks.rank + 1), ok)};
}

// This rank's parsed stretches of the four lists.
struct Stretches {
  NameList names;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;
};

bool parseStretches(const Ranks& ranks, const RawFile& file, const Layout& layout, Stretches& parsed) {
  bool ok = true;
  std::string bytes;
  ListFault fault;
  for (std::size_t list = 0; list < lists && ok; ++list) {
    const ByteSpan stretch = stretchOf(ranks, file, layout.comments, layout.bodies[list], ok);
    if (!ok || !file.read(stretch.begin, stretch.end, bytes)) return false;
    switch (static_cast<List>(list)) {
      case vertices:
        parseNameRange(bytes, parsed.names);
        break;
      case idxin:
        ok = parseIndexRange(bytes, parsed.heads, fault);
        break;
      case idxout:
        ok = parseIndexRange(bytes, parsed.tails, fault);
        break;
      case flowvalues:
        ok = parseFlowValueRange(bytes, parsed.values, fault);
        break;
      case lists:
        break;
    }
  }
  return ok;
}

// The first element this rank parsed of a list, and the list's length.
struct Numbering {
  std::int64_t first = 0;
  std::int64_t total = 0;
};

Numbering numbering(const Ranks& ranks, std::size_t parsed) {
  const auto count = static_cast<std::int64_t>(parsed);
  Numbering at;
  MPI_Exscan(&count, &at.first, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.rank == 0) at.first = 0;
  MPI_Allreduce(&count, &at.total, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  return at;
}

// The checks quorin makes of a loaded flow, on this rank's arcs: no loop, no
// index outside the vertices.
bool arcsRegular(const DistributedFlow& flow) {
  for (std::size_t e = 0; e < flow.fileHeads.size(); ++e) {
    const int h = flow.fileHeads[e];
    const int t = flow.fileTails[e];
    if (h == t || h < 0 || t < 0 || h >= flow.vertexCount || t >= flow.vertexCount) return false;
  }
  return true;
}

// False when two names may be equal: equal hashes meet on one rank.  A
// collision of different names only sends the file to quorin's reader.
bool namesDistinct(const Ranks& ranks, const NameList& names) {
  std::vector<std::uint64_t> hashes;
  hashes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) hashes.push_back(std::hash<std::string_view>{}(names[i]));
  const auto size = static_cast<std::uint64_t>(ranks.size);
  std::sort(hashes.begin(), hashes.end(), [&](std::uint64_t a, std::uint64_t b) {
    return a % size != b % size ? a % size < b % size : a < b;
  });
  std::vector<std::uint64_t> met = exchangeItems(
      ranks, hashes, countsByOwner(ranks, hashes, [&](std::uint64_t h) { return static_cast<int>(h % size); }));
  std::sort(met.begin(), met.end());
  return std::adjacent_find(met.begin(), met.end()) == met.end();
}

// Rank 0's status (0: go on) on every rank; a run that ends, ends everywhere.
void shareEnd(const Ranks& ranks, int status) {
  MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
  if (status != 0) throw RunEnded{status};
}

void shareText(const Ranks& ranks, std::string& text) {
  std::uint64_t size = text.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, ranks.comm);
  text.resize(static_cast<std::size_t>(size));
  MPI_Bcast(text.data(), static_cast<int>(size), MPI_CHAR, 0, ranks.comm);
}

// The single-valued settings as rank 0's flow holds them, on every rank.
// Returns the file's own flow norm as rank 0 read it (`fileNorm`).
double shareSettings(const Ranks& ranks, const Flow* flow, double fileNorm, DistributedFlow& read) {
  if (flow != nullptr) {
    read.name = flow->getName();
    read.aggregation = flow->getAggmethod();
    read.base = flow->getBase();
    read.flownorm = flow->getFlownorm();
    read.xrange = flow->getXrange();
  }
  shareText(ranks, read.name);
  shareText(ranks, read.aggregation);
  std::array<double, 5> numbers{read.base, read.flownorm, read.xrange.first, read.xrange.second, fileNorm};
  MPI_Bcast(numbers.data(), 5, MPI_DOUBLE, 0, ranks.comm);
  read.base = numbers[0];
  read.flownorm = numbers[1];
  read.xrange = {numbers[2], numbers[3]};
  return numbers[4];
}

// Rank 0 loads the single-valued statements with quorin's reader, in file
// order: once the lists have passed, the first of these to fail is the
// fault quorin reports first.  The settings go to a flow as quorin's reader
// hands them over.  Returns the file's flow norm; false in `loaded` when the
// statements could not be read again.
double loadSettings(const Ranks& ranks, const std::string& path, const RawFile& file, const Layout& layout,
                    DistributedFlow& read, bool& loaded) {
  std::unique_ptr<Flow> settings;
  double fileNorm = 0.0;
  int status = 0;  // -1: a statement could not be read again
  if (ranks.leader()) {
    try {
      txtFlow reader(path);
      std::string raw;
      for (const StatementPosition& s : layout.statements) {
        const ByteSpan body = s.body();
        if (std::find(kListKeys.begin(), kListKeys.end(), s.key) != kListKeys.end()) continue;
        if (!file.read(body.begin, body.end, raw)) {
          status = -1;
          break;
        }
        const std::string value = joinedText(raw, insideComment(layout.comments, body.begin));
        if (s.key == "flowname") reader.loadFlowname(value);
        if (s.key == "aggmethod") reader.loadAggmethod(value);
        if (s.key == "flownorm") reader.loadFlownorm(value);
        if (s.key == "Xrange") reader.loadXrange(value);
        if (s.key == "base") reader.loadBase(value);
      }
      fileNorm = reader.getFnorm();
      settings = std::make_unique<Flow>(reader.getFlowname());
      settings->normalize(reader.getFnorm());
      settings->setXrange(reader.getXrange());
      settings->setAggmethod(reader.getAggregation());
      settings->setBase(reader.getBase());
    } catch (const RunEnded& end) {
      status = end.status;
    }
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
  loaded = status == 0;
  if (status > 0) throw RunEnded{status};
  if (!loaded) return 0.0;
  return shareSettings(ranks, settings.get(), fileNorm, read);
}

// As quorin's reader hands the values over: scaled so that the largest
// magnitude is the file's norm, when it gives one.
void normalizeValues(const Ranks& ranks, double norm, DistributedFlow& read) {
  if (!(norm > 0.0)) return;
  double largest = -1.0;
  for (const double value : read.fileValues)
    if (!std::isnan(value)) largest = std::max(largest, std::fabs(value));
  double overall = -1.0;
  MPI_Allreduce(&largest, &overall, 1, MPI_DOUBLE, MPI_MAX, ranks.comm);
  if (read.fileArcCount == 0 || !(overall > 0.0)) return;
  scaleToNorm(read.fileValues, overall, norm);
}

// The fast path: false when the file must go to quorin's reader (the same
// answer on every rank).
bool readInStretches(const Ranks& ranks, const std::string& path, const RawFile& file, const Layout& layout,
                     DistributedFlow& read) {
  Stretches parsed;
  if (!everywhere(ranks, file.regular() && parseStretches(ranks, file, layout, parsed))) return false;
  const Numbering names = numbering(ranks, parsed.names.size());
  const Numbering heads = numbering(ranks, parsed.heads.size());
  const Numbering tails = numbering(ranks, parsed.tails.size());
  const Numbering values = numbering(ranks, parsed.values.size());
  if (names.total == 0 || heads.total != tails.total || heads.total != values.total) return false;
  read.vertexCount = names.total;
  read.vertexBegin = names.first;
  read.vertexEnd = names.first + static_cast<std::int64_t>(parsed.names.size());
  read.fileArcCount = heads.total;
  read.fileArcBegin = evenBlockStart(heads.total, ranks.rank, ranks.size);
  read.fileHeads = toEvenBlocks(ranks, std::move(parsed.heads), heads.first, heads.total);
  read.fileTails = toEvenBlocks(ranks, std::move(parsed.tails), tails.first, tails.total);
  read.fileValues = toEvenBlocks(ranks, std::move(parsed.values), values.first, values.total);
  const bool distinct = namesDistinct(ranks, parsed.names);
  if (!everywhere(ranks, distinct && arcsRegular(read))) return false;
  read.names = parsed.names.toStrings();
  parsed.names.clear();
  bool loaded = false;
  const double norm = loadSettings(ranks, path, file, layout, read, loaded);
  if (!loaded || read.name.empty()) return false;
  normalizeValues(ranks, norm, read);
  return true;
}

// Rank 0's whole list handed out in even blocks.
template <typename T>
std::vector<T> scatterEvenly(const Ranks& ranks, const std::vector<T>& whole, std::int64_t total) {
  std::vector<int> counts(static_cast<std::size_t>(ranks.size), 0);
  if (ranks.leader())
    for (int r = 0; r < ranks.size; ++r)
      counts[static_cast<std::size_t>(r)] =
          static_cast<int>(evenBlockStart(total, r + 1, ranks.size) - evenBlockStart(total, r, ranks.size));
  return exchangeItems(ranks, whole, counts);
}

std::vector<std::string> scatterNames(const Ranks& ranks, const std::vector<std::string>& whole,
                                      std::int64_t total) {
  std::vector<char> chars;
  std::vector<std::uint64_t> lengths;
  std::vector<int> charCounts(static_cast<std::size_t>(ranks.size), 0);
  for (int r = 0; ranks.leader() && r < ranks.size; ++r) {
    const std::size_t before = chars.size();
    for (std::int64_t v = evenBlockStart(total, r, ranks.size); v < evenBlockStart(total, r + 1, ranks.size); ++v) {
      const std::string& name = whole[static_cast<std::size_t>(v)];
      chars.insert(chars.end(), name.begin(), name.end());
      lengths.push_back(name.size());
    }
    charCounts[static_cast<std::size_t>(r)] = static_cast<int>(chars.size() - before);
  }
  const std::vector<std::uint64_t> myLengths = scatterEvenly(ranks, lengths, total);
  const std::vector<char> myChars = exchangeItems(ranks, chars, charCounts);
  std::vector<std::string> names;
  names.reserve(myLengths.size());
  std::size_t at = 0;
  for (const std::uint64_t length : myLengths) {
    names.emplace_back(myChars.data() + at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  return names;
}

// quorin's reader on rank 0: its message and status when it refuses the
// file, else its flow handed out in even blocks.
DistributedFlow readOnLeader(const Ranks& ranks, const std::string& path) {
  std::shared_ptr<Flow> whole;
  int status = 0;
  if (ranks.leader()) {
    try {
      whole = txtFlow(path).makeFlow();
    } catch (const RunEnded& end) {
      status = end.status;
    }
  }
  shareEnd(ranks, status);
  DistributedFlow read;
  read.readByLeader = true;
  shareSettings(ranks, whole.get(), 0.0, read);
  std::array<std::int64_t, 2> counts{};
  if (whole) counts = {static_cast<std::int64_t>(whole->getNnum()), static_cast<std::int64_t>(whole->getidxin().size())};
  MPI_Bcast(counts.data(), 2, MPI_INT64_T, 0, ranks.comm);
  read.vertexCount = counts[0];
  read.fileArcCount = counts[1];
  read.vertexBegin = evenBlockStart(read.vertexCount, ranks.rank, ranks.size);
  read.vertexEnd = evenBlockStart(read.vertexCount, ranks.rank + 1, ranks.size);
  read.fileArcBegin = evenBlockStart(read.fileArcCount, ranks.rank, ranks.size);
  const std::vector<int> noIndices;
  const std::vector<double> noValues;
  read.names = scatterNames(ranks, whole ? whole->getVnames() : std::vector<std::string>{}, read.vertexCount);
  read.fileHeads = scatterEvenly(ranks, whole ? whole->getidxin() : noIndices, read.fileArcCount);
  read.fileTails = scatterEvenly(ranks, whole ? whole->getidxout() : noIndices, read.fileArcCount);
  read.fileValues = scatterEvenly(ranks, whole ? whole->getdf() : noValues, read.fileArcCount);
  return read;
}

}  // namespace

DistributedFlow readDistributedFlow(const Ranks& ranks, const std::string& path) {
  const RawFile file(path);
  Layout layout;
  // Standard input ("-") cannot be read at offsets: quorin's reader takes it.
  if (ranks.leader() && path != "-") layout = scanLayout(file);
  shareLayout(ranks, layout);
  DistributedFlow read;
  if (layout.regular && readInStretches(ranks, path, file, layout, read)) return read;
  return readOnLeader(ranks, path);
}

}  // namespace quorin::mpi
