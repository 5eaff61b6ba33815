/*
 * Moves text between ranks, point to point or by broadcast from rank 0, and adds the bytes to the
 * ranks' traffic. A text travels as its size and then its bytes, so both sides cut it into the
 * same pieces. In writeTurns the other ranks push their pieces while rank 0 pulls them through a
 * TurnReader, with an empty text ending each turn; this works only if all ranks hold the same
 * turns in the same order.
 */
#include "mpi/comm/exchange.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace quorin::mpi {
namespace {

// MPI counts are ints: longer messages go in pieces of this many bytes.
constexpr std::int64_t kPiece = std::int64_t{1} << 30;

void sendBytes(const Ranks& ranks, const char* data, std::int64_t size, int to) {
  // A size of 0 sends nothing, and the receiver's matching loop expects nothing; 2.5 GiB goes as
  // 1, 1 and 0.5 GiB.
  for (std::int64_t at = 0; at < size; at += kPiece)
    MPI_Send(data + at, static_cast<int>(std::min(kPiece, size - at)), MPI_BYTE, to, 1, ranks.comm);
}

void receiveBytes(const Ranks& ranks, char* data, std::int64_t size, int source) {
  for (std::int64_t at = 0; at < size; at += kPiece)
    MPI_Recv(data + at, static_cast<int>(std::min(kPiece, size - at)), MPI_BYTE, source, 1, ranks.comm,
             MPI_STATUS_IGNORE);
}

}  // namespace

void sendText(const Ranks& ranks, const std::string& text, int to) {
  const auto size = static_cast<std::int64_t>(text.size());
  MPI_Send(&size, 1, MPI_INT64_T, to, 1, ranks.comm);
  sendBytes(ranks, text.data(), size, to);
  ranks.traffic.bytesSent += sizeof size + text.size();
}

std::string receiveText(const Ranks& ranks, int source) {
  std::int64_t size = 0;
  MPI_Recv(&size, 1, MPI_INT64_T, source, 1, ranks.comm, MPI_STATUS_IGNORE);
  std::string text(static_cast<std::size_t>(size), '\0');
  receiveBytes(ranks, text.data(), size, source);
  ranks.traffic.bytesReceived += sizeof size + text.size();
  return text;
}

void writeInRankOrder(const Ranks& ranks, const std::string& text) {
  if (!ranks.leader()) {
    sendText(ranks, text, 0);
    return;
  }
  std::cout << text;
  for (int p = 1; p < ranks.size; ++p) std::cout << receiveText(ranks, p);
}

namespace {

// Rank 0's reading of the turns: its own pieces made here, the others'
// received as they come.
class TurnReader {
 public:
  TurnReader(const Ranks& ranks, const std::vector<TextTurn>& turns)
      : ranks_(ranks), turns_(turns) {}

  // The next piece, empty at the end.
  std::string_view next() { return read(true); }

  // Takes in what the others still send, skipping rank 0's own turns.
  void drain() { read(false); }

 private:
  // The view returned points into piece_ and lasts only until the next read. Without `make`, own
  // turns are passed over uncalled and received pieces are dropped.
  std::string_view read(bool make) {
    while (turn_ < turns_.size()) {
      const TextTurn& turn = turns_[turn_];
      piece_.clear();
      if (turn.rank == ranks_.rank) {
        // The last piece may come together with false: the turn moves on, yet the piece is still
        // returned below.
        if (!make || !turn.next(piece_)) ++turn_;
      } else {
        piece_ = receiveText(ranks_, turn.rank);
        if (piece_.empty()) ++turn_;  // an empty piece ends a turn
      }
      if (!piece_.empty() && make) return piece_;
    }
    return {};
  }

  const Ranks& ranks_;
  const std::vector<TextTurn>& turns_;
  std::size_t turn_ = 0;
  std::string piece_;
};

void sendTurns(const Ranks& ranks, const std::vector<TextTurn>& turns) {
  std::string piece;
  for (const TextTurn& turn : turns) {
    if (turn.rank != ranks.rank) continue;
    for (bool more = true; more;) {
      piece.clear();
      more = turn.next(piece);
      // An empty piece in mid-turn is held back, as rank 0 would take it for the turn's end.
      if (!piece.empty()) sendText(ranks, piece, 0);
    }
    sendText(ranks, std::string(), 0);
  }
}

}  // namespace

void writeTurns(const Ranks& ranks, const std::vector<TextTurn>& turns,
                const std::function<void(const TextPieces&)>& write) {
  if (!ranks.leader()) {
    sendTurns(ranks, turns);
    return;
  }
  TurnReader reader(ranks, turns);
  try {
    write([&reader]() { return reader.next(); });
  } catch (...) {
    // The other ranks keep sending after a failure here; unread pieces could block them or be
    // taken for a later text, since all share tag 1.
    reader.drain();
    throw;
  }
  // A writer that stopped early leaves nothing unread.
  reader.drain();
}

void broadcastText(const Ranks& ranks, std::string& text) {
  auto size = static_cast<std::int64_t>(text.size());
  MPI_Bcast(&size, 1, MPI_INT64_T, 0, ranks.comm);
  text.resize(static_cast<std::size_t>(size));
  for (std::int64_t at = 0; at < size; at += kPiece)
    MPI_Bcast(text.data() + at, static_cast<int>(std::min(kPiece, size - at)), MPI_BYTE, 0, ranks.comm);
  const std::uint64_t bytes = sizeof size + static_cast<std::uint64_t>(size);
  // Rank 0 counts one copy for each other rank: a 100-byte text on 4 ranks counts (8 + 100) * 3 =
  // 324 bytes.
  if (ranks.leader())
    ranks.traffic.bytesSent += bytes * static_cast<std::uint64_t>(ranks.size - 1);
  else
    ranks.traffic.bytesReceived += bytes;
}

}  // namespace quorin::mpi
