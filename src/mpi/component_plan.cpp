/*
 * Assigns the components of a distributed flow to ranks, moves the small ones whole to their
 * owners, and brings the resulting texts back to rank 0 in component order. planComponents comes
 * first: it sums vertex counts over the ranks, so that each derives the same Plan without sending
 * it around. arcComponents labels the local arcs by asking other ranks about the tails, and
 * gatherComponents uses plan and labels to ship vertices and arcs. inComponentOrder pairs its
 * sends and receives from the plan alone, so ranks whose plans differed would wait for messages
 * that never come.
 */
#include "mpi/component_plan.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "mpi/comm/exchange.h"
#include "mpi/comm/packing.h"

namespace quorin::mpi {

int gatherLimit() {
  const char* text = std::getenv("QUORIN_MPI_GATHER_LIMIT");
  // The limit is not exchanged between ranks, so the variable has to read the same on all of them.
  if (text == nullptr || *text == '\0') return 100000;
  // Text without a leading number reads as 0, and then each component of two or more vertices
  // counts as large.
  return std::atoi(text);
}

Plan planComponents(const Ranks& ranks, const DistributedFlow& flow) {
  Plan plan;
  plan.limit = gatherLimit();
  const auto slots = static_cast<std::size_t>(flow.componentCount) + 1;
  plan.size.assign(slots, 0);
  // Component number 0 marks a vertex outside the components; it is not counted here and not sent
  // in gatherComponents.
  for (const int k : flow.component)
    if (k > 0) ++plan.size[static_cast<std::size_t>(k)];
  // Until here each rank has counted just the vertices of its own block; the sum gives all ranks
  // the same sizes.
  MPI_Allreduce(MPI_IN_PLACE, plan.size.data(), static_cast<int>(slots), MPI_INT64_T, MPI_SUM, ranks.comm);
  std::int64_t small = 0;
  for (int k = 1; k <= flow.componentCount; ++k)
    if (!plan.large(k)) small += plan.size[static_cast<std::size_t>(k)];
  plan.owner.assign(slots, 0);
  std::int64_t before = 0;
  for (int k = 1; k <= flow.componentCount; ++k) {
    if (plan.large(k)) continue;
    // The share of small vertices that lies before component k picks the rank. With 3 ranks and
    // small sizes 4, 3, 3, 2 the total is 12, `before` runs 0, 4, 7, 10, and the owners are 0, 1,
    // 1, 2. Owners never decrease with k, which keeps each rank's components in consecutive runs.
    plan.owner[static_cast<std::size_t>(k)] =
        static_cast<int>(std::min<std::int64_t>(ranks.size - 1, before * ranks.size / small));
    before += plan.size[static_cast<std::size_t>(k)];
  }
  return plan;
}

namespace {

struct ArcRecord {
  int head;
  int tail;
  int component;
  double value;
};


// The rank whose block holds vertex v.
int blockOf(const std::vector<std::int64_t>& starts, std::int64_t v) {
  // `starts` must be ascending. With starts 0, 4, 4, 9 and v = 4, upper_bound stops at index 3 and
  // the result is 2: the empty block of rank 1 is passed over.
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), v) - starts.begin()) - 1;
}

// Component numbers of the tails of this rank's arcs, asked of the ranks
// whose blocks hold them.
std::vector<int> componentsOfTails(const Ranks& ranks, const DistributedFlow& flow,
                                   const std::vector<std::int64_t>& starts) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<std::vector<int>> asked(size);
  // One question per arc, repeated tails included, so that the replies can be matched by position
  // alone.
  for (const int t : flow.tails) asked[static_cast<std::size_t>(blockOf(starts, t))].push_back(t);
  std::vector<std::int64_t> from;
  const std::vector<int> questions = exchange(ranks, asked, &from);
  std::vector<std::vector<int>> answers(size);
  std::size_t at = 0;
  // The questions lie one rank after another, from[p] of them from rank p; answering in that order
  // keeps each reply at its question's place.
  for (std::size_t p = 0; p < size; ++p)
    for (std::int64_t i = 0; i < from[p]; ++i, ++at)
      answers[p].push_back(flow.component[static_cast<std::size_t>(questions[at] - flow.vertexBegin)]);
  const std::vector<int> replies = exchange(ranks, answers);
  std::vector<std::size_t> cursor(size, 0);
  // Start of each rank's replies: with 2, 0 and 3 questions asked, the cursors are 0, 2, 2.
  for (std::size_t p = 1; p < size; ++p) cursor[p] = cursor[p - 1] + asked[p - 1].size();
  std::vector<int> labels;
  labels.reserve(flow.tails.size());
  // Walks the tails in the same order as when asking, so each cursor step takes the reply to that
  // very arc.
  for (const int t : flow.tails) labels.push_back(replies[cursor[static_cast<std::size_t>(blockOf(starts, t))]++]);
  return labels;
}

}  // namespace

std::vector<int> arcComponents(const Ranks& ranks, const DistributedFlow& flow) {
  std::vector<std::int64_t> starts(static_cast<std::size_t>(ranks.size));
  // Gathered in rank order, which is what lets blockOf turn an index into a rank.
  MPI_Allgather(&flow.vertexBegin, 1, MPI_INT64_T, starts.data(), 1, MPI_INT64_T, ranks.comm);
  return componentsOfTails(ranks, flow, starts);
}

std::vector<char> largeFlags(const Plan& plan) {
  std::vector<char> large(static_cast<std::size_t>(plan.count()) + 1, 0);
  for (int k = 1; k <= plan.count(); ++k) large[static_cast<std::size_t>(k)] = plan.large(k) ? 1 : 0;
  return large;
}

namespace {

// The components this rank solves whole, empty, with room for their
// vertices; slot[k] is component k's place among them, -1 elsewhere.
std::vector<OwnedComponent> ownedComponents(const Ranks& ranks, const Plan& plan, std::vector<int>& slot) {
  slot.assign(plan.owner.size(), -1);
  std::vector<OwnedComponent> owned;
  for (int k = 1; k <= plan.count(); ++k) {
    if (plan.large(k) || plan.owner[static_cast<std::size_t>(k)] != ranks.rank) continue;
    // Taken before the component is appended, so the size is the index it is about to get.
    slot[static_cast<std::size_t>(k)] = static_cast<int>(owned.size());
    owned.emplace_back();
    OwnedComponent& c = owned.back();
    c.number = k;
    c.vertices.reserve(static_cast<std::size_t>(plan.size[static_cast<std::size_t>(k)]));
    c.names.reserve(c.vertices.capacity());
  }
  return owned;
}

// This rank's arcs of components solved whole, grouped by the rank solving
// them (a counting sort, which keeps quorin's order within each group).
std::vector<ArcRecord> arcsByOwner(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                                   const std::vector<int>& labels, std::vector<int>& counts) {
  counts.assign(static_cast<std::size_t>(ranks.size), 0);
  const auto ownerOf = [&plan](int k) { return plan.owner[static_cast<std::size_t>(k)]; };
  // This test must match the one in the filling loop below, or records would spill into another
  // rank's group.
  for (const int k : labels)
    if (!plan.large(k)) ++counts[static_cast<std::size_t>(ownerOf(k))];
  std::vector<int> at = offsetsOf(counts);
  // The last offset is the total: counts 2, 0, 3 give offsets 0, 2, 2, 5 and room for 5 records.
  std::vector<ArcRecord> records(static_cast<std::size_t>(at.back()));
  for (std::size_t e = 0; e < labels.size(); ++e) {
    const int k = labels[e];
    if (plan.large(k)) continue;
    records[static_cast<std::size_t>(at[static_cast<std::size_t>(ownerOf(k))]++)] = {
        flow.heads[e], flow.tails[e], k, flow.values[e]};
  }
  return records;
}

}  // namespace

// Every component goes whole to its owner: its vertices with their names,
// and its arcs in quorin's order (each rank's arcs follow the earlier
// ranks', so the order survives the exchange).  Each list is sized once:
// at one rank the arcs would otherwise be held three times over.  When no
// component is large, nothing needs the flow's arcs and their labels
// afterwards: they are freed before the arcs travel.
std::vector<OwnedComponent> gatherComponents(const Ranks& ranks, DistributedFlow& flow, const Plan& plan,
                                             std::vector<int>& labels) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<int> slot;
  std::vector<OwnedComponent> owned = ownedComponents(ranks, plan, slot);
  // Valid just for components this rank solves; for others slot is -1, which is no index.
  const auto ownerOf = [&](int k) -> OwnedComponent& {
    return owned[static_cast<std::size_t>(slot[static_cast<std::size_t>(k)])];
  };
  {
    std::vector<std::vector<char>> outgoing(size);
    for (std::size_t i = 0; i < flow.component.size(); ++i) {
      const int k = flow.component[i];
      if (k == 0 || plan.large(k)) continue;
      Packer out(outgoing[static_cast<std::size_t>(plan.owner[static_cast<std::size_t>(k)])]);
      // Vertex, component, name: the unpacking loop below must read the fields in this same order.
      out.put(static_cast<int>(flow.vertexBegin + static_cast<std::int64_t>(i)));
      out.put(k);
      out.put(flow.names[i]);
    }
    const std::vector<char> received = exchangeBytes(ranks, std::move(outgoing));
    for (Unpacker in(received); !in.done();) {
      // Read in a statement of its own, because the component number follows it in the buffer.
      const auto v = in.next<int>();
      OwnedComponent& c = ownerOf(in.next<int>());
      c.vertices.push_back(v);
      in.get(c.names.emplace_back());
    }
  }
  std::vector<int> counts;
  std::vector<ArcRecord> arcs;
  {
    std::vector<ArcRecord> records = arcsByOwner(ranks, flow, plan, labels, counts);
    bool anyLarge = false;
    for (int k = 1; k <= plan.count() && !anyLarge; ++k) anyLarge = plan.large(k);
    if (!anyLarge) {
      // Swapping with an empty vector gives the memory back, where clear() would keep the
      // capacity. The records already carry all that is needed from these lists.
      std::vector<int>().swap(flow.heads);
      std::vector<int>().swap(flow.tails);
      std::vector<double>().swap(flow.values);
      std::vector<int>().swap(labels);
    }
    arcs = exchangeItems(ranks, std::move(records), counts);
  }
  // Counted first so that the three lists of each component are allocated once, at their exact
  // length.
  std::vector<std::size_t> arcCount(owned.size(), 0);
  for (const ArcRecord& arc : arcs) ++arcCount[static_cast<std::size_t>(slot[static_cast<std::size_t>(arc.component)])];
  for (std::size_t c = 0; c < owned.size(); ++c) {
    owned[c].heads.reserve(arcCount[c]);
    owned[c].tails.reserve(arcCount[c]);
    owned[c].values.reserve(arcCount[c]);
  }
  for (const ArcRecord& arc : arcs) {
    OwnedComponent& c = ownerOf(arc.component);
    c.heads.push_back(arc.head);
    c.tails.push_back(arc.tail);
    c.values.push_back(arc.value);
  }
  return owned;
}

void inComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine, const std::function<void(const std::string&)>& use,
                      const std::function<void(int)>& large) {
  // Index into `mine`; it advances only over components this rank owns, so `mine` must hold
  // exactly one text for each of them.
  std::size_t next = 0;
  for (int k = 1; k <= plan.count();) {
    if (plan.large(k)) {
      large(k);
      ++k;
      continue;
    }
    const int owner = plan.owner[static_cast<std::size_t>(k)];
    // A run ends at a change of owner or at a large component. With owners 0, 0, 1, then a large
    // component, then 1, rank 0 uses two texts of its own, receives one message, joins `large`,
    // and receives a second message.
    int end = k;
    while (end <= plan.count() && !plan.large(end) && plan.owner[static_cast<std::size_t>(end)] == owner) ++end;
    if (owner == ranks.rank && ranks.leader()) {
      // Rank 0's own texts are written as they are, each freed once used.
      for (int j = k; j < end; ++j, ++next) {
        use(mine[next]);
        std::string().swap(mine[next]);
      }
    } else if (owner == ranks.rank) {
      std::string run;
      for (int j = k; j < end; ++j, ++next) {
        run += mine[next];
        std::string().swap(mine[next]);
      }
      // One message per run, sent even if the texts are empty, since rank 0 waits for exactly one.
      // Ranks that are neither owner nor leader just move on to the next run.
      sendText(ranks, run, 0);
    } else if (ranks.leader()) {
      use(receiveText(ranks, owner));
    }
    k = end;
  }
}

void writeInComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine, const std::function<void(int)>& large) {
  // The lambda runs on rank 0 alone, so the other ranks print nothing here.
  inComponentOrder(ranks, plan, mine, [](const std::string& text) { std::cout << text; }, large);
}

const LargeComponent& LargeList::of(int k) const {
  // The result is used without a test: k must be in the list, and the list must be ascending by
  // number.
  return *std::lower_bound(components_.begin(), components_.end(), k,
                           [](const LargeComponent& c, int number) { return c.number < number; });
}

}  // namespace quorin::mpi
