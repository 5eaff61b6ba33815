// Preparation pipeline, topology, spanning forest and components of a flow.
#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include "flow.h"
#include "graph/arc_queue.h"
#include "parallel.h"
#include "report_text.h"

namespace quorin {
namespace {

// Vertices are cut into blocks of this many for the threads.
constexpr std::size_t kVertexBlock = 16384;

}  // namespace

void Graph::addArc(int e, int h, int t) {
  arcs_.push_back(e);
  arcHead_.push_back(h);
  arcTail_.push_back(t);
}

void Flow::makeFlow(bool withForest) {
  const std::string method = aggmethod_;
  if (flownorm_ > 0) normalize(flownorm_);
  if (method == "sum" || method == "average") aggregate();
  testInput();
  setTopology();
  setIncidence();
  if (withForest) {
    setSpanningForest();
    setBasicCycles();
  } else {
    labelComponents();
  }
  setConnectedComponents();
  infoFlags_["make"] = true;
}

void testFlowInput(const std::string& name, std::size_t vertices, std::size_t arcs) {
  if (name.empty()) endRun(std::cout, "\nInput error!  name is nor settled.\n\n");
  // The old first line stays for readers that look for it; the second says
  // what is wrong.
  if (vertices == 0) endRun(std::cout, "  Load error \n  The flow has no vertices.\n");
  if (arcs == 0)
    endRun(std::cout, "  Load error \n  The flow has no arcs: idxin, idxout and flowvalues are "
                      "empty, so there is nothing to rank.\n");
}

void Flow::testInput() const { testFlowInput(getName(), nnum_, enum_); }

// Only what the run reads is built here: the flow differences and the names
// by index.  The adjacency lists and the name-to-index map are built on
// request (getOutAdj, getInAdj, getAdj, getNameToIdx).
void Flow::setTopology() {
  if (!status_["edges"]) {
    std::string message = "\n   Input Error! Edges are not loaded.\n";
    if (status_["join"]) message += "   May be you should reload edgelist after \"joinEdges()\".\n\n";
    endRun(std::cout, message);
  }
  adjacencyMade_ = false;
  nameToIdxMade_ = false;
  // Flow differences accumulate over calls, as the solver's right-hand side.
  if (flowDiff_.size() < nnum_ + 1) flowDiff_.resize(nnum_ + 1, 0.0);
  for (std::size_t e = 0; e < enum_; ++e) {
    const double f = df_[e];
    flowDiff_[idxin_[e]] += f;
    flowDiff_[idxout_[e]] -= f;
  }
  setIdxToName();
  status_["topology"] = true;
}

// A vertex numbered by the names takes its name (the name at its own
// position); any other keeps the name an earlier preparation gave it.
void Flow::setIdxToName() {
  std::size_t size = std::max(idxToName_.size(), nnum_);
  for (const int v : idxnodes_) size = std::max(size, static_cast<std::size_t>(v) + 1);
  std::vector<char> named(size, 0);
  for (const int v : idxnodes_) named[static_cast<std::size_t>(v)] = 1;
  // As a rule every vertex is named: the list is then shared, not copied.
  if (size == vnames_.size() && std::find(named.begin(), named.end(), 0) == named.end()) {
    idxToName_ = vnames_;
    return;
  }
  NameList names;
  names.reserve(size, std::max(vnames_.bytes(), idxToName_.bytes()));
  for (std::size_t v = 0; v < size; ++v) {
    if (named[v])
      names.push_back(v < vnames_.size() ? vnames_[v] : std::string_view());
    else
      names.push_back(v < idxToName_.size() ? idxToName_[v] : std::string_view());
  }
  idxToName_ = std::move(names);
}

// Per arc in list order: the head joins the tail's out-list, the tail the
// head's in-list, and the tail then the head join each other's lists.
const std::vector<std::vector<int>>& Flow::getOutAdj() const {
  const auto topology = status_.find("topology");
  if (adjacencyMade_ || topology == status_.end() || !topology->second) return outAdj_;
  outAdj_.assign(nnum_ + 1, {});
  inAdj_.assign(nnum_ + 1, {});
  adj_.assign(nnum_ + 1, {});
  for (std::size_t e = 0; e < enum_; ++e) {
    const int h = idxin_[e];
    const int t = idxout_[e];
    outAdj_[t].push_back(h);
    inAdj_[h].push_back(t);
    adj_[h].push_back(t);
    adj_[t].push_back(h);
  }
  adjacencyMade_ = true;
  return outAdj_;
}

const std::vector<std::vector<int>>& Flow::getInAdj() const {
  getOutAdj();
  return inAdj_;
}

const std::vector<std::vector<int>>& Flow::getAdj() const {
  getOutAdj();
  return adj_;
}

// Entries of earlier preparations stay; a repeated name ends at its last vertex.
const std::map<std::string, int>& Flow::getNameToIdx() const {
  const auto topology = status_.find("topology");
  if (nameToIdxMade_ || topology == status_.end() || !topology->second) return nameToIdx_;
  for (const int v : idxnodes_) nameToIdx_[std::string(vnames_[v])] = v;
  nameToIdxMade_ = true;
  return nameToIdx_;
}

std::map<int, std::set<int>> Flow::getSTneighbors(const std::vector<int>& arcs) const {
  std::map<int, std::set<int>> neighbours;
  for (const int e : arcs) {
    neighbours[idxin_[e]].insert(idxout_[e]);
    neighbours[idxout_[e]].insert(idxin_[e]);
  }
  return neighbours;
}

// A counting sort of the arc ends by vertex, in ascending arc order.  On
// several threads each takes a contiguous run of arcs, and a vertex's entries
// from an earlier run go before those from a later one, so the lists are the
// same as on one thread.
void Flow::setIncidence() {
  const std::size_t n = nnum_;
  const auto runs = static_cast<std::size_t>(
      std::max<long long>(1, std::min<long long>(threadCount(), static_cast<long long>(enum_ / 65536))));
  const std::size_t runLength = std::max<std::size_t>(1, (enum_ + runs - 1) / runs);
  // counts[r][v]: ends at v among the arcs of run r; then, in place, the ends
  // at v in the runs before r; then the position run r writes next at v.
  std::vector<std::vector<unsigned>> counts((enum_ + runLength - 1) / runLength);
  forEachBlock(enum_, runLength, [&](std::size_t run, std::size_t begin, std::size_t end) {
    std::vector<unsigned>& count = counts[run];
    count.assign(n, 0);
    for (std::size_t e = begin; e < end; ++e) {
      ++count[static_cast<std::size_t>(idxin_[e])];
      ++count[static_cast<std::size_t>(idxout_[e])];
    }
  });
  incidenceStart_.assign(n + 1, 0);
  forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      unsigned before = 0;
      for (std::vector<unsigned>& count : counts) {
        const unsigned here = count[v];
        count[v] = before;
        before += here;
      }
      incidenceStart_[v + 1] = before;
    }
  });
  for (std::size_t v = 0; v < n; ++v) incidenceStart_[v + 1] += incidenceStart_[v];
  // Where each run writes next at v: 2 * enum_ < 2^32 ends in all, so the
  // positions fit.
  forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::vector<unsigned>& count : counts)
      for (std::size_t v = begin; v < end; ++v) count[v] += static_cast<unsigned>(incidenceStart_[v]);
  });
  incidence_.resize(2 * enum_);
  forEachBlock(enum_, runLength, [&](std::size_t run, std::size_t begin, std::size_t end) {
    std::vector<unsigned>& fill = counts[run];
    for (std::size_t e = begin; e < end; ++e) {
      const auto h = static_cast<std::size_t>(idxin_[e]);
      const auto t = static_cast<std::size_t>(idxout_[e]);
      incidence_[fill[h]++] = {idxout_[e], static_cast<int>(e)};
      incidence_[fill[t]++] = {idxin_[e], static_cast<int>(e)};
    }
  });
}

namespace {

// Vertex sets joined concurrently: every set's representative is its lowest
// vertex (a root is only ever linked below a lower one), so the sets and
// their representatives do not depend on the order of the joins.
class ConcurrentSets {
 public:
  explicit ConcurrentSets(std::size_t n) : parent_(std::make_unique<std::atomic<int>[]>(n)) {
    forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t v = begin; v < end; ++v) parent_[v].store(static_cast<int>(v), std::memory_order_relaxed);
    });
  }

  // Path halving: every vertex's parent stays one of its ancestors.
  int find(int v) const {
    for (;;) {
      const int p = parent_[static_cast<std::size_t>(v)].load(std::memory_order_acquire);
      if (p == v) return v;
      const int g = parent_[static_cast<std::size_t>(p)].load(std::memory_order_acquire);
      if (g != p) parent_[static_cast<std::size_t>(v)].store(g, std::memory_order_release);
      v = g;
    }
  }

  void join(int a, int b) {
    for (;;) {
      a = find(a);
      b = find(b);
      if (a == b) return;
      if (a < b) std::swap(a, b);
      int expected = a;
      if (parent_[static_cast<std::size_t>(a)].compare_exchange_weak(expected, b, std::memory_order_acq_rel))
        return;
    }
  }

 private:
  std::unique_ptr<std::atomic<int>[]> parent_;
};

// Raises slot to at least value.
void raise(std::atomic<int>& slot, int value) {
  int seen = slot.load(std::memory_order_relaxed);
  while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

// The numbering of the spanning forest without growing it: a component's
// number follows the order of its highest arc, from the highest down (the
// forest is grown from the tail of the highest arc not yet in a tree).  So
// the components are found by joining the ends of every arc, each is ranked
// by its highest arc, and numbered from ncomp_ on in that order.
void Flow::labelComponents() {
  const std::size_t n = nnum_;
  ConcurrentSets sets(n);
  forEachBlock(enum_, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) sets.join(idxin_[e], idxout_[e]);
  });
  // The highest arc of each component, at its representative: a vertex's
  // incidence list ends with its highest arc.
  if (incidenceStart_.size() != n + 1) setIncidence();
  std::vector<int> root(n);
  auto highest = std::make_unique<std::atomic<int>[]>(n);
  forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      root[v] = sets.find(static_cast<int>(v));
      highest[v].store(-1, std::memory_order_relaxed);
    }
  });
  forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      if (incidenceStart_[v] == incidenceStart_[v + 1]) continue;
      raise(highest[static_cast<std::size_t>(root[v])], incidence_[incidenceStart_[v + 1] - 1].arc);
    }
  });
  std::vector<std::pair<int, int>> ranked;  // (highest arc, representative)
  for (std::size_t v = 0; v < n; ++v) {
    const int arc = highest[v].load(std::memory_order_relaxed);
    if (root[v] == static_cast<int>(v) && arc >= 0) ranked.emplace_back(arc, static_cast<int>(v));
  }
  std::sort(ranked.begin(), ranked.end(), std::greater<>());
  // number[r]: the number of the component represented by r, 0 for a vertex without arcs.
  std::vector<int> number(n, 0);
  for (std::size_t i = 0; i < ranked.size(); ++i)
    number[static_cast<std::size_t>(ranked[i].second)] = ncomp_ + static_cast<int>(i);
  vertexComp_.resize(n);
  forEachBlock(n, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) vertexComp_[v] = number[static_cast<std::size_t>(root[v])];
  });
  chordComp_.resize(enum_);
  forEachBlock(enum_, kVertexBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) chordComp_[e] = vertexComp_[static_cast<std::size_t>(idxin_[e])];
  });
  if (!ranked.empty()) ncomp_ += static_cast<int>(ranked.size()) - 1;
}

// Working data of the forest step: the arcs at each vertex, the state of
// every arc, and the arcs waiting in the current and in the next pass.
struct ForestScratch {
  ForestScratch(std::size_t arcCount, const std::vector<std::size_t>& starts,
                const std::vector<IncidentArc>& incident)
      : start(starts), incidence(incident), state(arcCount, 0), current(arcCount), next(arcCount) {}
  const std::vector<std::size_t>& start;  // arcs of vertex v: incidence[start[v] .. start[v + 1])
  const std::vector<IncidentArc>& incidence;
  std::vector<char> state;  // 0 untouched, 1 waiting, 2 assigned
  ArcQueue current;
  ArcQueue next;
  // The tree being grown, copied out at its exact size when complete.
  std::vector<int> nodes;
  std::vector<int> arcs;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<int> chords;
};

// Trees are grown one per component, in the order of the highest arc index
// still unassigned, from the tail of that arc.  The arcs of a component are
// conceptually visited in passes over the remaining list, each pass from the
// highest index down, and an arc is taken at its first visit after one of its
// ends joined the tree.  So the passes are replayed without rescanning: an
// arc reached from a vertex that joined through arc e0 is visited later in
// the same pass when its index is below e0, and in the next pass otherwise;
// each pass takes its waiting arcs from the highest index down.
void Flow::setSpanningForest() {
  if (!status_["topology"]) {
    endRun(std::cout, "\n    Input Error! Flow topology is missing ...\n\n");
  }
  const std::size_t n = nnum_;
  if (incidenceStart_.size() != n + 1) setIncidence();
  ForestScratch scratch(enum_, incidenceStart_, incidence_);
  treeParent_.assign(n, -1);
  treeParentArc_.assign(n, -1);
  treeDepth_.assign(n, 0);
  vertexComp_.assign(n, 0);
  chordComp_.assign(enum_, 0);
  int k = ncomp_;
  bool first = true;
  for (std::size_t i = enum_; i-- > 0;) {
    if (scratch.state[i] == 2) continue;
    if (!first) ++k;
    first = false;
    growTree(k, idxout_[i], scratch);
  }
  ncomp_ = k;
}

void Flow::growTree(int k, int root, ForestScratch& scratch) {
  // Queues the untouched arcs at v; v joined the tree through arc joinedBy.
  auto reach = [&](int v, std::size_t joinedBy) {
    for (std::size_t i = scratch.start[v]; i < scratch.start[v + 1]; ++i) {
      const int a = scratch.incidence[i].arc;
      if (scratch.state[a] != 0) continue;
      scratch.state[a] = 1;
      if (static_cast<std::size_t>(a) < joinedBy) {
        scratch.current.insert(static_cast<std::size_t>(a));
      } else {
        scratch.next.insert(static_cast<std::size_t>(a));
      }
    }
  };

  scratch.nodes.assign(1, root);
  scratch.arcs.clear();
  scratch.heads.clear();
  scratch.tails.clear();
  scratch.chords.clear();
  vertexComp_[root] = k;
  treeDepth_[root] = 0;
  reach(root, enum_);
  for (;;) {
    if (scratch.current.empty()) {
      if (scratch.next.empty()) break;
      scratch.current.swap(scratch.next);
    }
    const std::size_t visited = scratch.current.largest();
    scratch.current.erase(visited);
    const int e = static_cast<int>(visited);
    scratch.state[e] = 2;
    chordComp_[e] = k;
    const int h = idxin_[e];
    const int t = idxout_[e];
    const bool tailIn = vertexComp_[t] == k;
    const bool headIn = vertexComp_[h] == k;
    if (tailIn && headIn) {
      scratch.chords.push_back(e);
      continue;
    }
    const int added = tailIn ? h : t;
    const int from = tailIn ? t : h;
    scratch.arcs.push_back(e);
    scratch.heads.push_back(h);
    scratch.tails.push_back(t);
    scratch.nodes.push_back(added);
    vertexComp_[added] = k;
    treeParent_[added] = from;
    treeParentArc_[added] = e;
    treeDepth_[added] = treeDepth_[from] + 1;
    reach(added, visited);
  }
  auto tree = std::make_shared<Tree>(static_cast<int>(nnum_), root);
  std::sort(scratch.nodes.begin(), scratch.nodes.end());
  tree->nodes_ = scratch.nodes;
  tree->arcs_ = scratch.arcs;
  tree->arcHead_ = scratch.heads;
  tree->arcTail_ = scratch.tails;
  forest_.insert_or_assign(forest_.end(), k, std::move(tree));  // numbers ascend
  chords_.insert_or_assign(chords_.end(), k, scratch.chords);
}

// The basic cycles are walked on demand from the rooted forest (treeParent_,
// treeParentArc_, treeDepth_), which the forest step has already built;
// storing them all would cost memory quadratic in the component size.
void Flow::setBasicCycles() {}

// Vertex sets by component number, ascending, from the component of each
// vertex: the same sets the spanning trees hold, sorted.
void Flow::setConnectedComponents() {
  localIdx_.assign(nnum_, -1);
  const auto count = static_cast<std::size_t>(std::max(ncomp_, 0)) + 1;
  std::vector<std::vector<int>> sets(count);
  {
    std::vector<std::size_t> sizes(count, 0);
    for (const int k : vertexComp_) ++sizes[static_cast<std::size_t>(k)];
    for (std::size_t k = 1; k < count; ++k) sets[k].reserve(sizes[k]);
  }
  for (std::size_t v = 0; v < vertexComp_.size(); ++v) {
    const auto k = static_cast<std::size_t>(vertexComp_[v]);
    if (k == 0) continue;
    localIdx_[v] = static_cast<int>(sets[k].size());
    sets[k].push_back(static_cast<int>(v));
  }
  // Component numbers ascend, so every map entry goes in at the end.
  for (int k = 1; k <= ncomp_; ++k) {
    components_.insert_or_assign(components_.end(), k, std::move(sets[static_cast<std::size_t>(k)]));
    incIdx_.insert_or_assign(incIdx_.end(), k, -1.0);
  }
  std::vector<int> isolated;
  for (const int v : idxnodes_) {
    if (v >= 0 && static_cast<std::size_t>(v) < vertexComp_.size() && vertexComp_[v] == 0) {
      isolated.push_back(v);
    }
  }
  std::sort(isolated.begin(), isolated.end());
  isolated.erase(std::unique(isolated.begin(), isolated.end()), isolated.end());
  isolated_ = std::move(isolated);
  // Arcs by component number, in ascending arc order, sized by a count first.
  std::vector<std::size_t> counts(static_cast<std::size_t>(std::max(ncomp_, 0)) + 1, 0);
  for (std::size_t e = 0; e < enum_; ++e) ++counts[static_cast<std::size_t>(chordComp_[e])];
  compArcs_.assign(counts.size(), {});
  for (std::size_t k = 0; k < counts.size(); ++k) compArcs_[k].reserve(counts[k]);
  for (std::size_t e = 0; e < enum_; ++e)
    compArcs_[static_cast<std::size_t>(chordComp_[e])].push_back(static_cast<int>(e));
}

const std::vector<int>& Flow::componentArcs(int component) const {
  static const std::vector<int> none;
  if (component < 0 || static_cast<std::size_t>(component) >= compArcs_.size()) return none;
  return compArcs_[static_cast<std::size_t>(component)];
}

void Flow::showComponents() {
  std::cout << reportText::kComponentsHeading;
  for (int k = 1; k <= ncomp_; ++k) std::cout << reportText::componentOpening(k) << sjoin(components_[k], ',') << "}\n";
  std::cout << reportText::kIsolatedOpening << sjoin(isolated_, ',') << "}\n\n";
}

void Flow::showSpanningForest() const {
  std::cout << "# showing spanning forest: ---------------\n";
  for (const auto& [k, tree] : forest_) {
    const auto chords = chords_.find(k);
    std::cout << "  Component: " << k << " (Spanning tree)\n";
    std::cout << "    chords: [" << (chords == chords_.end() ? "" : sjoin(chords->second, ','))
              << "]\n";
    std::cout << "    Nodes:  {" << sjoin(tree->nodes_, ',') << "}\n";
    std::cout << "    Edges:  tail --(edge)--> head\n";
    for (std::size_t i = 0; i < tree->arcs_.size(); ++i) {
      std::cout << "      " << tree->arcTail_[i] << " --(" << tree->arcs_[i] << ")--> "
                << tree->arcHead_[i] << "\n";
    }
  }
  std::cout << "# end of spanning forest -----------------\n\n" << std::flush;
}

std::vector<int> Flow::pathFrom(int from, int to, const std::map<int, int>& labels) const {
  std::cout << "Label_from:" << ":\n";
  for (const auto& [vertex, label] : labels) {
    std::cout.width(8);
    std::cout << vertex << " -> " << label << "\n";
  }
  std::vector<int> path;
  int cur = to;
  // A label chain never repeats, so it has at most one step per entry.
  for (std::size_t steps = 0; steps <= labels.size(); ++steps) {
    const auto found = labels.find(cur);
    if (found == labels.end()) break;
    path.push_back(cur);
    cur = found->second;
  }
  path.push_back(from);
  std::reverse(path.begin(), path.end());
  return path;
}

bool Tree::makeX(int v, const std::vector<double>& flow, std::map<int, double>& X,
                 std::map<int, bool>& visited) const {
  // Tree adjacency by local index (rank in the sorted nodes_), in CSR form:
  // (neighbour, position in arcs_) pairs.
  const auto local = [this](int u) {
    return static_cast<std::size_t>(std::lower_bound(nodes_.begin(), nodes_.end(), u) -
                                    nodes_.begin());
  };
  std::vector<std::size_t> start(nodes_.size() + 1, 0);
  std::vector<std::size_t> headAt(arcs_.size());
  std::vector<std::size_t> tailAt(arcs_.size());
  for (std::size_t i = 0; i < arcs_.size(); ++i) {
    headAt[i] = local(arcHead_[i]);
    tailAt[i] = local(arcTail_[i]);
    ++start[headAt[i] + 1];
    ++start[tailAt[i] + 1];
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) start[i + 1] += start[i];
  std::vector<std::pair<int, std::size_t>> neighbours(2 * arcs_.size());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < arcs_.size(); ++i) {
    neighbours[fill[headAt[i]]++] = {arcTail_[i], i};
    neighbours[fill[tailAt[i]]++] = {arcHead_[i], i};
  }
  std::vector<int> stack{v};
  visited[v] = true;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    const std::size_t l = local(at);
    if (l >= nodes_.size() || nodes_[l] != at) continue;  // not a vertex of this tree
    for (std::size_t k = start[l]; k < start[l + 1]; ++k) {
      const auto [u, i] = neighbours[k];
      if (visited[u]) continue;
      visited[u] = true;
      const double f = flow[static_cast<std::size_t>(arcs_[i])];
      // X(head) - X(tail) = f along the tree arc.
      X[u] = arcHead_[i] == at ? X[at] - f : X[at] + f;
      stack.push_back(u);
    }
  }
  return false;
}

}  // namespace quorin
