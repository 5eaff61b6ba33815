// Moving data between the ranks of a quorin-mpi run.  All-to-all exchanges
// go through exchangeItems (block_exchange.h), the one exchange of the
// program, which counts the bytes each rank sends; this file gives it items
// grouped in one list per destination, and holds the point-to-point steps
// that bring text to rank 0 in order (counted in the ranks' traffic).
// Values travel as plain bytes: they are trivially copyable and every rank
// runs the same program.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/ranks.h"
#include "output_file.h"

namespace quorin::mpi {

// Collective.  Sends outgoing[p] to rank p; returns what every rank sent to
// this one, in rank order, and in `from` (when given) how many came from each.
// One exchange of exchangeItems, which counts the bytes sent; the ranks'
// traffic counts those received.  Given an rvalue, each part is freed as soon as it
// is packed, so the items are not held twice.
template <typename Parts, typename T = typename std::remove_reference_t<Parts>::value_type::value_type>
std::vector<T> exchange(const Ranks& ranks, Parts&& outgoing,
                        std::vector<std::int64_t>* from = nullptr) {
  constexpr bool release = !std::is_lvalue_reference_v<Parts>;
  std::vector<int> counts(static_cast<std::size_t>(ranks.size), 0);
  std::size_t total = 0;
  for (std::size_t p = 0; p < outgoing.size(); ++p) {
    counts[p] = static_cast<int>(outgoing[p].size());
    total += outgoing[p].size();
  }
  std::vector<T> items;
  items.reserve(total);
  for (auto& part : outgoing) {
    items.insert(items.end(), part.begin(), part.end());
    if constexpr (release) std::vector<T>().swap(part);
  }
  std::vector<int> received;
  std::vector<T> result = exchangeItems(ranks, std::move(items), counts, &received);
  const auto self = static_cast<std::size_t>(received[static_cast<std::size_t>(ranks.rank)]);
  ranks.traffic.bytesReceived += (result.size() - self) * sizeof(T);
  if (from != nullptr) from->assign(received.begin(), received.end());
  return result;
}

inline std::vector<char> exchangeBytes(const Ranks& ranks, const std::vector<std::vector<char>>& outgoing, std::vector<std::int64_t>* from = nullptr) {
  return exchange(ranks, outgoing, from);
}

// Point to point: a text of any length from this rank to `to`, and its
// receipt from `source`.
void sendText(const Ranks& ranks, const std::string& text, int to);
std::string receiveText(const Ranks& ranks, int source);

// Collective.  Rank 0 writes the texts of all ranks to standard output, in
// rank order, one rank's text held at a time.
void writeInRankOrder(const Ranks& ranks, const std::string& text);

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
void writeTurns(const Ranks& ranks, const std::vector<TextTurn>& turns,
                const std::function<void(const TextPieces&)>& write);

// Collective.  The same value on every rank: rank 0's.
void broadcastText(const Ranks& ranks, std::string& text);

}  // namespace quorin::mpi
