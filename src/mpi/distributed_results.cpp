#include "mpi/distributed_results.h"

#include <mpi.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/exchange.h"
#include "run/run_sequence.h"

namespace quorin::mpi {
namespace {

// ---- CSV and TSV: rows in vertex order, each rank writing its block --------

struct RoutedRow {
  std::int64_t vertex;
  VertexRow row;
};

// The rows of this rank's vertex block, sent by the ranks holding their
// components; those of components solved on all ranks are here already;
// vertices without a component keep the empty row.
std::vector<VertexRow> rowsOfBlock(const Ranks& ranks, const DistributedFlow& flow,
                                   std::vector<ComponentOutput> mine, std::vector<LargeOutput> large) {
  const Blocks blocks = gatherBlocks(ranks, flow.vertexBegin, flow.vertexEnd);
  std::vector<std::vector<RoutedRow>> outgoing(static_cast<std::size_t>(ranks.size));
  for (ComponentOutput& c : mine) {
    const std::vector<int>& vertices = c.result.vertices;
    for (std::size_t k = 0; k < vertices.size(); ++k)
      outgoing[static_cast<std::size_t>(blocks.owner(vertices[k]))].push_back({vertices[k], rowOf(c.result, k)});
    c = ComponentOutput{};
  }
  std::vector<VertexRow> rows(flow.names.size());
  for (LargeOutput& c : large) {
    const std::vector<int>& vertices = c.part.vertices;
    for (std::size_t k = 0; k < vertices.size(); ++k)
      rows[static_cast<std::size_t>(vertices[k] - flow.vertexBegin)] = rowOf(c.part, k);
    c = LargeOutput{};
  }
  for (const RoutedRow& r : exchange(ranks, std::move(outgoing)))
    rows[static_cast<std::size_t>(r.vertex - flow.vertexBegin)] = r.row;
  return rows;
}

std::vector<TextTurn> tableTurns(const Ranks& ranks, const DistributedFlow& flow,
                                 std::shared_ptr<const std::vector<VertexRow>> rows, ResultsFormat format,
                                 const ResultSettings& settings) {
  std::vector<TextTurn> turns(static_cast<std::size_t>(ranks.size));
  for (int r = 0; r < ranks.size; ++r) turns[static_cast<std::size_t>(r)].rank = r;
  auto header = ranks.leader();
  std::size_t next = 0;
  turns[static_cast<std::size_t>(ranks.rank)].next = [&flow, &settings, rows, stream = ResultsStream(format), header,
                                                      next](std::string& out) mutable {
    if (header) stream.begin(out, flow.name, settings);
    header = false;
    for (; next < rows->size() && out.size() < kStreamPiece; ++next)
      stream.vertex(out, static_cast<std::size_t>(flow.vertexBegin) + next, flow.names[next], (*rows)[next]);
    return next < rows->size();
  };
  return turns;
}

// ---- JSON: components in order from the ranks holding them, then the isolated
// vertices from each rank's block -----------------------------------------------

// Ends the run on every rank when a name JSON needs is not valid UTF-8, with
// the message of the first such name in the file's order (components in
// order, then the isolated vertices).
void checkJsonNames(const Ranks& ranks, const DistributedFlow& flow) {
  const std::int64_t isolatedKey = static_cast<std::int64_t>(flow.componentCount) + 1;
  std::int64_t first = INT64_MAX;
  std::string message;
  for (std::size_t i = 0; i < flow.names.size(); ++i) {
    const std::int64_t v = flow.vertexBegin + static_cast<std::int64_t>(i);
    const int k = flow.component[i];
    const std::int64_t key = (k == 0 ? isolatedKey : k) * (flow.vertexCount + 1) + v;
    if (key > first) continue;
    try {
      checkJsonName(static_cast<std::size_t>(v), flow.names[i]);
    } catch (const ResultsTextError& e) {
      first = key;
      message = e.what();
    }
  }
  std::int64_t least = first;
  MPI_Allreduce(MPI_IN_PLACE, &least, 1, MPI_INT64_T, MPI_MIN, ranks.comm);
  if (least == INT64_MAX) return;
  int holder = first == least ? ranks.rank : INT_MAX;
  MPI_Allreduce(MPI_IN_PLACE, &holder, 1, MPI_INT, MPI_MIN, ranks.comm);
  if (holder != 0) {
    if (ranks.rank == holder) sendText(ranks, message, 0);
    if (ranks.leader()) message = receiveText(ranks, holder);
  }
  throw ResultsTextError(message);
}

// The vertices of a component from `at` on, with their rows, as far as the
// piece has room; returns whether any are left.
bool streamVertices(ResultsStream& stream, std::string& out, const ComponentResult& c,
                    const std::vector<std::string>* names, const DistributedFlow& flow, std::size_t& at) {
  const std::vector<int>& vertices = c.vertices;
  for (; at < vertices.size() && out.size() < kStreamPiece; ++at) {
    const std::string& name =
        names != nullptr ? (*names)[at] : flow.names[static_cast<std::size_t>(vertices[at] - flow.vertexBegin)];
    stream.vertex(out, static_cast<std::size_t>(vertices[at]), name, rowOf(c, at));
  }
  return at < vertices.size();
}

// The components of this rank's turns, written in order; a turn ends where
// the next component belongs to another rank.
class ComponentWriter {
 public:
  ComponentWriter(std::vector<ComponentOutput> mine, const DistributedFlow& flow)
      : mine_(std::move(mine)), flow_(flow) {}

  // Pieces of the components numbered below `end`.
  bool next(std::string& out, int end) {
    while (at_ < mine_.size() && mine_[at_].result.id < end && out.size() < kStreamPiece) {
      ComponentOutput& c = mine_[at_];
      // A piece may fill up right after the opening: it is written once.
      if (!opened_) {
        stream_.resumeComponents(c.result.id != 1);
        stream_.component(out, c.result, c.result.vertices.size());
      }
      opened_ = true;
      if (streamVertices(stream_, out, c.result, &c.names, flow_, vertex_)) return true;
      stream_.closeComponent(out);
      c = ComponentOutput{};  // written: its memory goes back at once
      ++at_;
      vertex_ = 0;
      opened_ = false;
    }
    return at_ < mine_.size() && mine_[at_].result.id < end;
  }

 private:
  std::vector<ComponentOutput> mine_;
  const DistributedFlow& flow_;
  ResultsStream stream_{ResultsFormat::json};
  std::size_t at_ = 0;
  std::size_t vertex_ = 0;
  bool opened_ = false;  // the opening of mine_[at_] is written
};

// This rank's parts of the components solved on all ranks, each written in
// its own turn (the opening and closing are rank 0's).
class LargeWriter {
 public:
  LargeWriter(std::vector<LargeOutput> large, const DistributedFlow& flow) : large_(std::move(large)), flow_(flow) {}

  bool next(std::string& out, std::size_t which) {
    LargeOutput& c = large_[which];
    if (vertex_ == 0) stream_.resumeVertices(c.firstRow != 0);
    if (streamVertices(stream_, out, c.part, nullptr, flow_, vertex_)) return true;
    c = LargeOutput{};
    vertex_ = 0;
    return false;
  }

  // The opening and closing of component `which`, known on every rank.
  std::string opening(std::size_t which) const {
    std::string text;
    const LargeOutput& c = large_[which];
    ResultsStream stream(ResultsFormat::json);
    stream.resumeComponents(c.part.id != 1);
    stream.component(text, c.part, static_cast<std::size_t>(c.size));
    return text;
  }
  static std::string closing() {
    std::string text;
    ResultsStream stream(ResultsFormat::json);
    stream.resumeVertices(true);
    stream.closeComponent(text);
    return text;
  }
  std::size_t count() const { return large_.size(); }
  int id(std::size_t which) const { return large_[which].part.id; }

 private:
  std::vector<LargeOutput> large_;
  const DistributedFlow& flow_;
  ResultsStream stream_{ResultsFormat::json};
  std::size_t vertex_ = 0;
};

TextTurn fixedTurn(std::string text) {
  return {0, [text = std::move(text)](std::string& out) {
            out += text;
            return false;
          }};
}

// The turns of a component solved on all ranks: rank 0 opens it, each rank
// writes its vertices in rank order, rank 0 closes it.
void addLargeTurns(const Ranks& ranks, std::vector<TextTurn>& turns, std::shared_ptr<LargeWriter> writer,
                   std::size_t which) {
  turns.push_back(fixedTurn(writer->opening(which)));
  for (int r = 0; r < ranks.size; ++r) turns.push_back({r, nullptr});
  turns[turns.size() - static_cast<std::size_t>(ranks.size - ranks.rank)].next =
      [writer, which](std::string& out) { return writer->next(out, which); };
  turns.push_back(fixedTurn(LargeWriter::closing()));
}

// The isolated vertices of this rank's block, after `before` on earlier ranks.
std::function<bool(std::string&)> isolatedNames(const DistributedFlow& flow, std::int64_t before) {
  ResultsStream stream(ResultsFormat::json);
  stream.resumeIsolated(before > 0);
  return [&flow, stream, next = std::size_t{0}](std::string& out) mutable {
    for (; next < flow.names.size() && out.size() < kStreamPiece; ++next)
      if (flow.component[next] == 0)
        stream.isolated(out, static_cast<std::size_t>(flow.vertexBegin) + next, flow.names[next]);
    return next < flow.names.size();
  };
}

std::vector<TextTurn> jsonTurns(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& owner,
                                std::vector<ComponentOutput> mine, std::vector<LargeOutput> large,
                                std::string opening) {
  std::vector<TextTurn> turns;
  turns.push_back(fixedTurn(std::move(opening)));
  auto writer = std::make_shared<ComponentWriter>(std::move(mine), flow);
  auto largeWriter = std::make_shared<LargeWriter>(std::move(large), flow);
  const int count = flow.componentCount;
  std::size_t nextLarge = 0;
  const auto isLarge = [&](int k) { return nextLarge < largeWriter->count() && largeWriter->id(nextLarge) == k; };
  for (int k = 1; k <= count;) {
    if (isLarge(k)) {
      addLargeTurns(ranks, turns, largeWriter, nextLarge++);
      ++k;
      continue;
    }
    const int holder = owner[static_cast<std::size_t>(k)];
    int end = k;
    while (end <= count && !isLarge(end) && owner[static_cast<std::size_t>(end)] == holder) ++end;
    turns.push_back({holder, [writer, end](std::string& out) { return writer->next(out, end); }});
    k = end;
  }
  ResultsStream stream(ResultsFormat::json);
  std::string closing;
  stream.resumeComponents(count > 0);
  stream.openIsolated(closing);
  turns.push_back(fixedTurn(std::move(closing)));
  std::int64_t isolated = 0;
  for (const int k : flow.component) isolated += k == 0 ? 1 : 0;
  std::int64_t before = 0;
  MPI_Exscan(&isolated, &before, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.leader()) before = 0;  // MPI_Exscan leaves rank 0's result undefined
  for (int r = 0; r < ranks.size; ++r) turns.push_back({r, nullptr});
  turns[turns.size() - static_cast<std::size_t>(ranks.size - ranks.rank)].next = isolatedNames(flow, before);
  std::string end;
  stream.end(end);
  turns.push_back(fixedTurn(std::move(end)));
  return turns;
}

}  // namespace

void writeResultsOnRanks(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& owner,
                         std::vector<ComponentOutput> mine, std::vector<LargeOutput> large,
                         const ResultsDestination& destination) {
  std::vector<TextTurn> turns;
  if (destination.format == ResultsFormat::json) {
    // The same on every rank: a refusal of the flow's name ends every rank alike.
    std::string opening;
    ResultsStream(ResultsFormat::json).begin(opening, flow.name, destination.settings);
    checkJsonNames(ranks, flow);
    turns = jsonTurns(ranks, flow, owner, std::move(mine), std::move(large), std::move(opening));
  } else {
    auto rows = std::make_shared<const std::vector<VertexRow>>(
        rowsOfBlock(ranks, flow, std::move(mine), std::move(large)));
    turns = tableTurns(ranks, flow, std::move(rows), destination.format, destination.settings);
  }
  writeTurns(ranks, turns, [&destination](const TextPieces& pieces) {
    writeResultsText(pieces, *destination.options, *destination.quiet);
  });
}

}  // namespace quorin::mpi
