// Moving data between the ranks of a quorin-mpi run, every byte counted in
// the rank's Traffic.  Values travel as plain bytes: they are trivially
// copyable and every rank runs the same program.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "mpi/ranks.h"
#include "output_file.h"

namespace quorin::mpi {

// Collective.  Sends outgoing[p] to rank p; returns what every rank sent to
// this one, in rank order, and in `from` (when given) how many came from each.
std::vector<char> exchangeBytes(const Ranks& ranks, const std::vector<std::vector<char>>& outgoing,
                                Traffic& traffic, std::vector<std::int64_t>* from = nullptr);

template <typename T>
std::vector<T> exchange(const Ranks& ranks, const std::vector<std::vector<T>>& outgoing, Traffic& traffic,
                        std::vector<std::int64_t>* from = nullptr) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<std::vector<char>> bytes(outgoing.size());
  for (std::size_t p = 0; p < outgoing.size(); ++p) {
    bytes[p].resize(outgoing[p].size() * sizeof(T));
    if (!bytes[p].empty()) std::memcpy(bytes[p].data(), outgoing[p].data(), bytes[p].size());
  }
  std::vector<char> received = exchangeBytes(ranks, bytes, traffic, from);
  std::vector<T> values(received.size() / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), received.data(), received.size());
  if (from != nullptr)
    for (std::int64_t& count : *from) count /= static_cast<std::int64_t>(sizeof(T));
  return values;
}

// Point to point: a text of any length from this rank to `to`, and its
// receipt from `source`.
void sendText(const Ranks& ranks, const std::string& text, int to, Traffic& traffic);
std::string receiveText(const Ranks& ranks, int source, Traffic& traffic);

// Collective.  Rank 0 writes the texts of all ranks to standard output, in
// rank order, one rank's text held at a time.
void writeInRankOrder(const Ranks& ranks, const std::string& text, Traffic& traffic);

// One stretch of a text that several ranks make: made on `rank`, whose
// `next` (called there only) appends the stretch's next piece to its
// argument and returns whether more pieces follow.
struct TextTurn {
  int rank = 0;
  std::function<bool(std::string&)> next;
};

// About the size of the pieces of a streamed text: large enough for few
// messages, small enough that no rank holds much of the text at once.
constexpr std::size_t kStreamPiece = std::size_t{1} << 20;

// Collective; every rank passes the same turns.  Rank 0 calls `write` with
// the text of the turns in order, which the other ranks send as it reads it:
// no rank holds more than a piece of another's text.  When `write` throws,
// rank 0 still takes in what the others send, then throws on.
void writeTurns(const Ranks& ranks, const std::vector<TextTurn>& turns, Traffic& traffic,
                const std::function<void(const TextPieces&)>& write);

// Collective.  The same value on every rank: rank 0's.
void broadcastText(const Ranks& ranks, std::string& text, Traffic& traffic);

}  // namespace quorin::mpi
