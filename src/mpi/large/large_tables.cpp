// The printed tables and the results of components solved on all ranks.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow.h"
#include "mpi/comm/capture.h"
#include "mpi/comm/exchange.h"
#include "mpi/large/large_components.h"
#include "mpi/comm/packing.h"
#include "number_text.h"
#include "report/maps.h"
#include "report/potential_errors.h"
#include "report/tables.h"
#include "solve/laplace_solver.h"
#include "solve/standard_errors.h"

namespace quorin::mpi {
namespace {

// A line of a table: its label and value.
using Entry = std::pair<std::string, double>;

struct ByLabel {
  template <typename T>
  bool operator()(const T& a, const T& b) const {
    return a.first < b.first;
  }
};

// A line of a potential table with standard errors.
struct ErrorEntry {
  std::string first;  // the label
  double second;      // the potential
  double se;
};

}  // namespace

// The fields of the table lines that travel between ranks, for both
// directions.
template <typename Io, typename Row>
FieldsOf<Row, Entry> fields(Io& io, Row& entry) {
  io(entry.first, entry.second);
}

template <typename Io, typename Row>
FieldsOf<Row, ErrorEntry> fields(Io& io, Row& entry) {
  io(entry.first, entry.second, entry.se);
}

namespace {

template <typename T, typename Buffer>
void packEntries(Buffer& buffer, typename std::vector<T>::const_iterator first,
                 typename std::vector<T>::const_iterator last) {
  Packer out(buffer);
  for (auto it = first; it != last; ++it) out.put(*it);
}

template <typename T, typename Bytes>
std::vector<T> unpackEntries(const Bytes& bytes) {
  std::vector<T> entries;
  Unpacker in(bytes);
  while (!in.done()) {
    T entry{};
    in.get(entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A sample sort: each rank sorts its entries, rank 0 picks splitters from
// regular samples of every rank, each entry goes to the rank between its
// splitters, and each rank merges what it receives.  Entries that compare
// equal stay in their order (rank order, then order on the rank) and land on
// the same rank.  Returns this rank's slice of the sorted list.
template <typename T, typename Less>
std::vector<T> sortOnRanks(const Ranks& ranks, std::vector<T> entries, Less less) {
  std::stable_sort(entries.begin(), entries.end(), less);
  if (ranks.size == 1) return entries;
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<std::vector<char>> outgoing(size);
  {
    const std::size_t samples = entries.empty() ? 0 : 16 * size;
    for (std::size_t i = 0; i < samples; ++i) {
      const auto at = entries.begin() + static_cast<std::ptrdiff_t>((2 * i + 1) * entries.size() / (2 * samples));
      packEntries<T>(outgoing[0], at, at + 1);
    }
  }
  std::string splitterText;
  {
    const std::vector<char> gathered = exchangeBytes(ranks, outgoing);
    std::vector<char>().swap(outgoing[0]);
    if (ranks.leader()) {
      std::vector<T> all = unpackEntries<T>(gathered);
      std::stable_sort(all.begin(), all.end(), less);
      if (!all.empty())
        for (std::size_t p = 1; p < size; ++p) {
          const auto at = all.begin() + static_cast<std::ptrdiff_t>(p * all.size() / size);
          packEntries<T>(splitterText, at, at + 1);
        }
    }
  }
  broadcastText(ranks, splitterText);
  const std::vector<T> splitters = unpackEntries<T>(splitterText);
  auto from = entries.cbegin();
  for (std::size_t p = 0; p < size; ++p) {
    auto to = p < splitters.size() ? std::upper_bound(from, entries.cend(), splitters[p],
                                                      [&less](const T& s, const T& e) { return less(s, e); })
                                   : entries.cend();
    packEntries<T>(outgoing[p], from, to);
    from = to;
  }
  std::vector<T>().swap(entries);
  const std::vector<char> received = exchangeBytes(ranks, outgoing);
  entries = unpackEntries<T>(received);
  std::stable_sort(entries.begin(), entries.end(), less);
  return entries;
}

std::optional<double> definedOr(double value) {
  if (std::isnan(value)) return std::nullopt;
  return value;
}

// The potential table with standard errors, as quorin prints it with --se:
// one column of values, as wide as the widest value of the component.
void writeErrorTable(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& c, bool sort,
                     std::pair<double, double> range) {
  std::vector<ErrorEntry> entries;
  entries.reserve(c.vertices.size());
  for (std::size_t i = 0; i < c.vertices.size(); ++i) {
    std::string label = flow.names[static_cast<std::size_t>(c.vertices[i] - flow.vertexBegin)] + '(';
    appendNumber(label, c.vertices[i]);
    entries.push_back(ErrorEntry{label + ')', c.potentials[i], c.se.empty() ? NAN : c.se[i]});
  }
  if (!(range.first == range.second)) {
    std::vector<double> values;
    values.reserve(entries.size());
    for (const ErrorEntry& e : entries) values.push_back(e.second);
    values = scaleToRange(values, range, c.lo, c.hi);
    const std::vector<double> ends = scaleToRange({c.lo, c.hi}, range, c.lo, c.hi);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].second = values[i];
      entries[i].se = errorInRange(entries[i].se, c.lo, c.hi, ends[0], ends[1]);
    }
  }
  entries = sort ? sortOnRanks(ranks, std::move(entries), ByValueDescending())
                 : sortOnRanks(ranks, std::move(entries), ByLabel());
  std::vector<std::string> values(entries.size());
  double width = 0.0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    appendNumber(values[i], entries[i].second);
    width = std::max(width, static_cast<double>(values[i].size()));
  }
  MPI_Allreduce(MPI_IN_PLACE, &width, 1, MPI_DOUBLE, MPI_MAX, ranks.comm);
  const std::optional<double> sigma = definedOr(c.sigma);
  std::string text;
  if (ranks.leader()) text = errorTableHeading(c.number, sigma.has_value(), sort);
  for (std::size_t i = 0; i < entries.size(); ++i)
    appendErrorRow(text, entries[i].first, values[i], static_cast<std::size_t>(width), sigma.has_value(),
                   entries[i].se);
  writeInRankOrder(ranks, text);
  if (!ranks.leader()) return;
  const std::optional<double> accuracy =
      c.seMethod == StandardErrorMethod::estimated ? std::optional<double>(c.accuracy) : std::nullopt;
  std::cout << errorTableFooter(sigma, accuracy, c.probes);
  Flow::printInconsistencyLines(c.inconsistency, static_cast<std::size_t>(c.size), 7, "\xC2\xB0");
}

}  // namespace

void writeLargeTable(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& c, bool weights,
                     bool sort, std::pair<double, double> range, bool errors) {
  if (errors && !weights) {
    writeErrorTable(ranks, flow, c, sort, range);
    return;
  }
  std::vector<Entry> entries;
  entries.reserve(c.vertices.size());
  for (std::size_t i = 0; i < c.vertices.size(); ++i) {
    const std::string& name = flow.names[static_cast<std::size_t>(c.vertices[i] - flow.vertexBegin)];
    if (weights) {
      entries.emplace_back(weightLabel(name), c.weights[i]);
    } else {
      std::string label = name + '(';
      appendNumber(label, c.vertices[i]);
      entries.emplace_back(label + ')', c.potentials[i]);
    }
  }
  // Tables list their labels once (the first vertex of a label stays):
  // only weight labels can repeat.  A sorted table is ordered by value in
  // the end, so a potential table skips the order by label.
  if (weights || !sort) {
    entries = sortOnRanks(ranks, std::move(entries), ByLabel());
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                  entries.end());
  }
  if (!weights && !(range.first == range.second)) {
    std::vector<double> values;
    values.reserve(entries.size());
    for (const Entry& e : entries) values.push_back(e.second);
    values = scaleToRange(values, range, c.lo, c.hi);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].second = values[i];
  }
  if (sort) entries = sortOnRanks(ranks, std::move(entries), ByValueDescending());
  // Widths as quorin's tables: the unsorted weight table is one column
  // narrower than the others.
  const int headingWidth = weights && !sort ? 9 : 11;
  const int entryWidth = weights && !sort ? 8 : 9;
  std::string text;
  {
    Capture capture;
    if (ranks.leader())
      detail::writeHeading("Comp_" + std::to_string(c.number) + (weights ? " (node -> W)" : " (node -> X)"),
                           headingWidth, sort ? " (sorted):\n" : ":\n");
    detail::writeEntries(entries, entryWidth);
    text = capture.text();
  }
  writeInRankOrder(ranks, text);
  if (ranks.leader()) Flow::printInconsistencyLines(c.inconsistency, static_cast<std::size_t>(c.size), 7, "\xC2\xB0");
}

namespace {

// The facts of a component solved on all ranks, the same on every rank;
// with `errors` those of its standard errors too.
void setFacts(ComponentResult& result, const LargeComponent& c, bool errors) {
  result.id = c.number;
  result.inconsistencyDeg = c.angle;
  result.inconsistencyIndex = c.inconsistency;
  result.critical = criticalValues(static_cast<std::size_t>(c.size));
  result.arcs = static_cast<std::size_t>(c.arcs);
  result.solver = SolverFacts{methodName(c.method), c.residual, c.iterations, c.status, c.message};
  if (errors) setErrorFacts(result, c.sigma, c.seMethod, c.probes, c.accuracy);
}

}  // namespace

ComponentOutput gatherLargeOutput(const Ranks& ranks, const DistributedFlow& flow, const LargeComponent& c,
                                  const std::optional<std::pair<double, double>>& range, bool names, bool errors) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<std::vector<int>> vertices(size);
  std::vector<std::vector<double>> potentials(size);
  std::vector<std::vector<double>> weights(size);
  std::vector<std::vector<char>> nameBytes(size);
  vertices[0] = c.vertices;
  potentials[0] = c.potentials;
  weights[0] = c.weights;
  if (names) {
    Packer out(nameBytes[0]);
    for (const int v : c.vertices) out.put(flow.names[static_cast<std::size_t>(v - flow.vertexBegin)]);
  }
  ComponentOutput output;
  ComponentResult& result = output.result;
  result.vertices = exchange(ranks, vertices);
  result.potentials = exchange(ranks, potentials);
  result.weights = exchange(ranks, weights);
  std::vector<double> se;
  if (errors) {
    std::vector<std::vector<double>> mine(size);
    mine[0] = c.se;
    se = exchange(ranks, mine);
  }
  const std::vector<char> received = exchangeBytes(ranks, nameBytes);
  if (!ranks.leader()) return ComponentOutput{};
  for (Unpacker in(received); !in.done();) in.get(output.names.emplace_back());
  if (range) result.scaled = scaleToRange(result.potentials, *range);
  result.ranks = rankDescending(result.potentials);
  setFacts(result, c, errors);
  if (errors) result.se = std::move(se);
  return output;
}

namespace {

// A potential on its way to the rank that ranks it: where it comes from.
struct RankedValue {
  double value;
  int rank;
  int place;
};

// A rank on its way back to the vertex's rank.
struct PlaceRank {
  int place;
  int rank;
};

// Descending by value; equal values by where they come from, so that the
// order is total and a run of equal values may be split between ranks
// like any other (a component whose potentials are all equal is spread
// evenly, not sent to one rank).
bool descending(const RankedValue& a, const RankedValue& b) {
  if (a.value != b.value) return a.value > b.value;
  return a.rank != b.rank ? a.rank < b.rank : a.place < b.place;
}

// Where the run of equal values holding this rank's first value starts in
// the whole sorted list (0-based), from every rank's first and last values,
// count and start of its last run: that run may begin on an earlier rank.
std::int64_t firstRunStart(const Ranks& ranks, const std::vector<RankedValue>& sorted, std::int64_t lastRun) {
  const auto size = static_cast<std::size_t>(ranks.size);
  const double ends[2] = {sorted.empty() ? 0.0 : sorted.front().value, sorted.empty() ? 0.0 : sorted.back().value};
  const std::int64_t counts[2] = {static_cast<std::int64_t>(sorted.size()), lastRun};
  std::vector<double> allEnds(2 * size);
  std::vector<std::int64_t> allCounts(2 * size);
  MPI_Allgather(ends, 2, MPI_DOUBLE, allEnds.data(), 2, MPI_DOUBLE, ranks.comm);
  MPI_Allgather(counts, 2, MPI_INT64_T, allCounts.data(), 2, MPI_INT64_T, ranks.comm);
  std::int64_t offset = 0;
  bool open = false;  // a run is under way at the end of the ranks so far
  double runValue = 0.0;
  std::int64_t runStart = 0;
  for (std::size_t r = 0; r < size; ++r) {
    const std::int64_t count = allCounts[2 * r];
    if (count == 0) continue;
    const std::int64_t start = open && allEnds[2 * r] == runValue ? runStart : offset;
    if (r == static_cast<std::size_t>(ranks.rank)) return start;
    runStart = allCounts[2 * r + 1] == 0 ? start : offset + allCounts[2 * r + 1];
    runValue = allEnds[2 * r + 1];
    open = true;
    offset += count;
  }
  return offset;
}

// The ranks of a component's potentials spread over the ranks, by entry of
// this rank's `values`, as rankDescending gives them for the whole
// component (1 for the highest; equal values share the rank of the first
// of them; NaN gets 0): a sample sort, after which each rank numbers its
// slice from the count of values on earlier ranks.
std::vector<int> ranksOnRanks(const Ranks& ranks, const std::vector<double>& values) {
  if (ranks.size == 1) return rankDescending(values);
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<RankedValue> mine;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isnan(values[i])) mine.push_back({values[i], ranks.rank, static_cast<int>(i)});
  std::vector<RankedValue> received = sortOnRanks(ranks, std::move(mine), descending);
  std::int64_t lastRun = 0;
  for (std::size_t i = 1; i < received.size(); ++i)
    if (received[i].value != received[i - 1].value) lastRun = static_cast<std::int64_t>(i);
  std::int64_t earlier = 0;
  auto count = static_cast<std::int64_t>(received.size());
  MPI_Exscan(&count, &earlier, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.leader()) earlier = 0;  // MPI_Exscan leaves rank 0's result undefined
  std::vector<std::vector<PlaceRank>> replies(size);
  rankRuns(
      received.size(), [&](std::size_t i) { return received[i].value; }, earlier,
      firstRunStart(ranks, received, lastRun), [&](std::size_t i, int rank) {
        replies[static_cast<std::size_t>(received[i].rank)].push_back({received[i].place, rank});
      });
  std::vector<RankedValue>().swap(received);
  std::vector<int> result(values.size(), 0);
  for (const PlaceRank& r : exchange(ranks, std::move(replies)))
    result[static_cast<std::size_t>(r.place)] = r.rank;
  return result;
}

}  // namespace

LargeOutput largeOutput(const Ranks& ranks, LargeComponent&& c, const std::optional<std::pair<double, double>>& range) {
  LargeOutput output;
  output.size = c.size;
  output.firstRow = c.firstRow;
  ComponentResult& part = output.part;
  part.ranks = ranksOnRanks(ranks, c.potentials);
  if (range) part.scaled = scaleToRange(c.potentials, *range, c.lo, c.hi);
  setFacts(part, c, c.seAsked);
  // Empty on a rank holding none of the component's vertices, and then
  // never read.
  if (c.seAsked) part.se = std::move(c.se);
  part.vertices = std::move(c.vertices);
  part.potentials = std::move(c.potentials);
  part.weights = std::move(c.weights);
  return output;
}

}  // namespace quorin::mpi
