// The spanning forest and its basic cycles, checked against a direct
// pass-by-pass construction on plain arc lists, plus worked examples
// and a deep tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "flow.h"
#include "support/flow_fixture.h"

namespace quorin {
namespace {

using testing_support::endOf;
using testing_support::loadedFlow;
using testing_support::numberedNames;
using testing_support::preparedFlow;
using testing_support::stdoutOf;

// ---------------------------------------------------------------------------
// Reference construction: the remaining list is rescanned pass after pass
// and the basic cycles are found by a search over the tree's adjacency, with
// nothing shared with the production forest except brisi_el.

struct ReferenceTree {
  // The root belongs to the tree from the start, because an arc can join only by touching a vertex
  // already inside. Vertices 0 to n - 1 index the adjacency lists directly.
  ReferenceTree(int n, int r)
      : root(r),
        nodes{r},
        outAdj(static_cast<std::size_t>(n) + 1),
        inAdj(static_cast<std::size_t>(n) + 1),
        adj(static_cast<std::size_t>(n) + 1) {}

  int root;
  std::set<int> nodes;
  std::vector<std::vector<int>> outAdj;
  std::vector<std::vector<int>> inAdj;
  std::vector<std::vector<int>> adj;
  std::map<int, int> arcHead;
  std::map<int, int> arcTail;
  // Arc indices in the order they joined the tree. The comparison checks this order exactly, not
  // just the set.
  std::vector<int> arcs;
  // The key is (vertex entered, vertex left), the value the arc and whether that move follows its
  // direction. One arc per key is enough, since a second arc between two tree vertices becomes a
  // chord.
  std::map<std::pair<int, int>, std::pair<int, bool>> arcOf;
};

// Builds everything in its constructor and needs at least one arc, since the first root is read
// from the last remaining arc.
class ReferenceForest {
 public:
  ReferenceForest(int n, std::vector<int> heads, std::vector<int> tails)
      : n_(n), heads_(std::move(heads)), tails_(std::move(tails)) {
    // The order matters: cycles search the finished trees and look up each chord's component, and
    // components copy the trees' vertex sets.
    setSpanningForest();
    setBasicCycles();
    setConnectedComponents();
  }

  // Doubles as the key of the tree being built. It is raised only while arcs are left over, so it
  // ends as the key of the last tree.
  int ncomp = 1;
  std::map<int, ReferenceTree> forest;
  std::map<int, std::vector<int>> chords;
  // Holds chords only; tree arcs have no entry here.
  std::map<int, int> chordComp;
  // Closed vertex walks: the first and last vertex are equal, so a walk is one entry longer than
  // its list of steps.
  std::map<int, std::vector<int>> cyclePath;
  std::map<int, Cycle> cycles;
  std::map<int, std::set<int>> components;
  std::set<int> isolated;

  // Writes vertices with the arcs between them, a minus marking an arc walked against its
  // direction. For 0->1, 1->2, 0->2, chord 0 gives 0(0)1(1)2(-2)0. The sign is written apart from
  // the number, so arc 0 can carry one too.
  std::string cycle2string(int c) const {
    const std::vector<int>& path = cyclePath.at(c);
    const Cycle& steps = cycles.at(c);
    std::ostringstream text;
    text << path[0];
    for (std::size_t i = 0; i < steps.size(); ++i) {
      text << "(" << (steps[i].second ? "" : "-") << steps[i].first << ")" << path[i + 1];
    }
    return text.str();
  }

 private:
  int head(int e) const { return heads_[static_cast<std::size_t>(e)]; }
  int tail(int e) const { return tails_[static_cast<std::size_t>(e)]; }

  void setSpanningForest() {
    // Starts in ascending order and only loses entries, so back() is the highest arc not yet
    // placed.
    std::vector<int> remaining(heads_.size());
    std::iota(remaining.begin(), remaining.end(), 0);
    while (setSpanningTree(ncomp, remaining)) ++ncomp;
  }

  // Stores one arc in every index of the tree. The adj lists get both directions because the path
  // search ignores arc direction, while arcOf keeps it for the step notation.
  static void makeTreeArc(ReferenceTree& tree, int e, int h, int t) {
    tree.outAdj[static_cast<std::size_t>(t)].push_back(h);
    tree.arcOf[{h, t}] = {e, true};
    tree.arcOf[{t, h}] = {e, false};
    tree.arcHead[e] = h;
    tree.arcTail[e] = t;
    tree.arcs.push_back(e);
    tree.inAdj[static_cast<std::size_t>(h)].push_back(t);
    tree.adj[static_cast<std::size_t>(h)].push_back(t);
    tree.adj[static_cast<std::size_t>(t)].push_back(h);
  }

  // Grows tree k by scanning the remaining arcs from the highest down, pass after pass, until a
  // pass removes nothing. An arc with one end inside joins the tree, one with both ends inside
  // becomes a chord, and one with neither waits. For 1->2, 2->3, 0->1 the root is 0: the first
  // pass takes arcs 2 and 0, the second takes arc 1. Returns true if arcs are left for another
  // component.
  bool setSpanningTree(int k, std::vector<int>& remaining) {
    // Reading back() needs a non-empty list. The caller keeps to this by calling again only after
    // a true result.
    ReferenceTree tree(n_, tail(remaining.back()));
    std::vector<int> found;
    std::size_t before = 0;
    do {
      before = remaining.size();
      // Going downwards, a removal at pos shifts only entries already looked at, so no arc is
      // skipped. The test comes before the decrement, which lets the unsigned counter stop at
      // zero.
      for (std::size_t pos = remaining.size(); pos-- > 0;) {
        const int e = remaining[pos];
        const int t = tail(e);
        const int h = head(e);
        const bool tailIn = tree.nodes.count(t) > 0;
        const bool headIn = tree.nodes.count(h) > 0;
        if (tailIn && !headIn) {
          tree.nodes.insert(h);
          makeTreeArc(tree, e, h, t);
          brisi_el(e, remaining);
        } else if (!tailIn && headIn) {
          tree.nodes.insert(t);
          makeTreeArc(tree, e, h, t);
          brisi_el(e, remaining);
        } else if (tailIn && headIn) {
          // Both ends are already connected through the tree, so this arc closes exactly one basic
          // cycle.
          found.push_back(e);
          brisi_el(e, remaining);
        }
      }
    } while (remaining.size() < before && !remaining.empty());
    // ReferenceTree has no default constructor, so operator[] could not be used to store it.
    forest.insert_or_assign(k, tree);
    for (const int c : found) chordComp[c] = k;
    // Stored even when empty, so a tree without chords still has an entry to compare.
    chords[k] = found;
    return !remaining.empty();
  }

  void setBasicCycles() {
    for (const auto& entry : forest) {
      const std::vector<int> found = chords[entry.first];
      for (const int c : found) setBasicCycle(c);
    }
  }

  // Depth-first search from `from`, marking visited vertices; the labels
  // lead back from `to` to `from`.
  static std::vector<int> treePath(const ReferenceTree& tree, int from, int to) {
    std::map<int, int> label;
    std::set<int> visited{from};
    std::vector<int> stack{from};
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      for (const int next : tree.adj[static_cast<std::size_t>(at)]) {
        // insert reports whether the vertex is new, so each vertex gets a single label. Paths in a
        // tree are unique, so the order of the search cannot change the result.
        if (!visited.insert(next).second) continue;
        label[next] = at;
        stack.push_back(next);
      }
    }
    std::vector<int> path;
    // Both ends of a chord lie in the same tree, so at() finds a label at every step. If from
    // equals to, the path is that one vertex.
    for (int cur = to; cur != from; cur = label.at(cur)) path.push_back(cur);
    path.push_back(from);
    std::reverse(path.begin(), path.end());
    return path;
  }

  // The walk starts at the chord's tail, crosses to its head and returns to the tail through the
  // tree. For the arc 0->1 closing a triangle over vertex 2, that is 0, then 1, 2, 0.
  void setBasicCycle(int c) {
    const ReferenceTree& tree = forest.at(chordComp.at(c));
    const int t = tail(c);
    const int h = head(c);
    std::vector<int> walk{t};
    const std::vector<int> path = treePath(tree, h, t);
    walk.insert(walk.end(), path.begin(), path.end());
    cyclePath[c] = walk;
    setUniquePathNotation(c);
  }

  // Turns the walk into arcs with directions. The chord is the first step and is followed
  // forwards, so the loop starts at the second vertex and looks up the tree arc for each remaining
  // pair.
  void setUniquePathNotation(int c) {
    const ReferenceTree& tree = forest.at(chordComp.at(c));
    const std::vector<int>& walk = cyclePath.at(c);
    Cycle steps{{c, true}};
    for (std::size_t i = 1; i + 1 < walk.size(); ++i) {
      steps.push_back(tree.arcOf.at({walk[i + 1], walk[i]}));
    }
    cycles[c] = steps;
  }

  // Components take the numbers of their trees. A vertex that no tree holds touches no arc and
  // counts as isolated.
  void setConnectedComponents() {
    std::set<int> all;
    for (int k = 1; k <= ncomp; ++k) {
      components[k] = forest.at(k).nodes;
      all.insert(components[k].begin(), components[k].end());
    }
    for (int v = 0; v < n_; ++v) {
      if (all.count(v) == 0) isolated.insert(v);
    }
  }

  int n_;
  std::vector<int> heads_;
  std::vector<int> tails_;
};

// ---------------------------------------------------------------------------
// Comparison of a prepared flow with the reference; returns the first
// difference found, or "" when they agree.

template <typename T>
std::string listed(const T& items) {
  return "[" + sjoin(items, ',') + "]";
}

std::string cycleText(const Cycle& cycle) {
  std::ostringstream text;
  for (const auto& [e, along] : cycle) text << "(" << e << (along ? ",T)" : ",F)");
  return text.str();
}

std::string treeDifference(int k, const Tree& tree, const ReferenceTree& want, int n) {
  std::ostringstream diff;
  diff << "tree " << k << ": ";
  if (tree.root_ != want.root) return diff.str() + "root " + std::to_string(tree.root_);
  // The expected count is that of the whole graph, not of this tree's own vertices.
  if (tree.nnum_ != n) return diff.str() + "nnum_ " + std::to_string(tree.nnum_);
  // The set iterates in ascending order, so nodes_ must be sorted to match.
  const std::vector<int> nodes(want.nodes.begin(), want.nodes.end());
  if (tree.nodes_ != nodes) return diff.str() + "nodes_ " + listed(tree.nodes_);
  if (tree.arcs_ != want.arcs) {
    return diff.str() + "arcs_ " + listed(tree.arcs_) + " want " + listed(want.arcs);
  }
  // Checked first because the loop below indexes both lists by position in arcs_.
  if (tree.arcHead_.size() != tree.arcs_.size() || tree.arcTail_.size() != tree.arcs_.size()) {
    return diff.str() + "arcHead_/arcTail_ not parallel to arcs_";
  }
  for (std::size_t i = 0; i < tree.arcs_.size(); ++i) {
    const int e = tree.arcs_[i];
    // The tree keeps its ends by position, the reference by arc index, hence i on one side and e
    // on the other.
    if (tree.arcHead_[i] != want.arcHead.at(e) || tree.arcTail_[i] != want.arcTail.at(e)) {
      return diff.str() + "ends of arc " + std::to_string(e);
    }
  }
  return "";
}

std::string cycleDifference(const Flow& flow, const ReferenceForest& want, int c) {
  const std::string at = "chord " + std::to_string(c) + ": ";
  if (flow.cyclePath(c) != want.cyclePath.at(c)) {
    return at + "cyclePath " + listed(flow.cyclePath(c)) + " want " + listed(want.cyclePath.at(c));
  }
  if (flow.cycle(c) != want.cycles.at(c)) {
    return at + "cycle " + cycleText(flow.cycle(c)) + " want " + cycleText(want.cycles.at(c));
  }
  if (flow.cycle2string(c) != want.cycle2string(c))
    return at + "cycle2string " + flow.cycle2string(c);
  return "";
}

// Component of every arc, as the reference assigns arcs to trees and chords.
std::map<int, int> referenceArcComponents(const ReferenceForest& want) {
  // Chords come first and tree arcs are added after. No arc is both, so nothing is overwritten.
  std::map<int, int> comp = want.chordComp;
  for (const auto& [k, tree] : want.forest) {
    for (const int e : tree.arcs) comp[e] = k;
  }
  return comp;
}

// Goes from coarse to fine: counts, trees, chords, components, and cycles last. The cycles of a
// chord are requested only once both sides agree on which arcs are chords.
std::string structureDifference(const Flow& flow, const ReferenceForest& want, int n) {
  if (flow.getNcomp() != want.ncomp) return "ncomp_ " + std::to_string(flow.getNcomp());
  if (flow.getForest().size() != want.forest.size()) return "number of trees";
  for (const auto& [k, tree] : want.forest) {
    const auto found = flow.getForest().find(k);
    if (found == flow.getForest().end()) return "no tree " + std::to_string(k);
    const std::string diff = treeDifference(k, *found->second, tree, n);
    if (!diff.empty()) return diff;
  }
  if (flow.getChords() != want.chords) return "chords_";
  for (const auto& [e, k] : referenceArcComponents(want)) {
    // Despite its name, the call is also made for tree arcs and must answer for them too.
    if (flow.componentOfChord(e) != k) return "component of arc " + std::to_string(e);
  }
  for (const auto& [k, nodes] : want.components) {
    const auto found = flow.getComponents().find(k);
    if (found == flow.getComponents().end() ||
        found->second != std::vector<int>(nodes.begin(), nodes.end())) {
      return "components_ " + std::to_string(k);
    }
  }
  // The loop above catches missing or differing components; the size catches extra ones.
  if (flow.getComponents().size() != want.components.size()) return "number of components";
  if (flow.getIsolated() != std::vector<int>(want.isolated.begin(), want.isolated.end())) {
    return "isolated_ " + listed(flow.getIsolated());
  }
  for (const auto& [c, k] : want.chordComp) {
    const std::string diff = cycleDifference(flow, want, c);
    if (!diff.empty()) return diff;
  }
  return "";
}

// ---------------------------------------------------------------------------
// Random small multigraphs: vertices fall into a few blocks and arcs stay
// inside a block, so flows have several components and isolated vertices;
// some arcs repeat or reverse an earlier one.

struct Arcs {
  int n = 0;
  std::vector<int> heads;
  std::vector<int> tails;

  std::string describe() const {
    std::ostringstream text;
    text << "n=" << n << " arcs (tail->head):";
    for (std::size_t e = 0; e < heads.size(); ++e)
      text << " " << e << ":" << tails[e] << "->" << heads[e];
    return text.str();
  }
};

// Both bounds are included, and low must not exceed high.
int draw(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

Arcs randomArcs(std::mt19937& rng) {
  Arcs arcs;
  arcs.n = draw(rng, 2, 9);
  const int blocks = draw(rng, 1, 3);
  std::vector<std::vector<int>> members(static_cast<std::size_t>(blocks));
  // Each vertex picks its block independently, so a block may stay empty or get a single vertex.
  // Such a block cannot hold an arc without a loop, and its vertex ends up isolated.
  for (int v = 0; v < arcs.n; ++v)
    members[static_cast<std::size_t>(draw(rng, 0, blocks - 1))].push_back(v);
  std::vector<std::vector<int>> usable;
  for (const auto& block : members) {
    if (block.size() >= 2) usable.push_back(block);
  }
  // With n = 2 the two vertices can fall into different blocks, leaving none usable. Vertices 0
  // and 1 exist in every graph, since n is at least 2.
  if (usable.empty()) usable.push_back({0, 1});
  const int m = draw(rng, 1, 14);
  for (int e = 0; e < m; ++e) {
    // The first arc has no earlier one to copy, so it is forced to be new. Later arcs are parallel
    // or opposite in one case of five each.
    const int kind = e == 0 ? 2 : draw(rng, 0, 4);
    // The lower limit of 0 keeps the range valid for the first arc, where e - 1 would be -1.
    const auto earlier = static_cast<std::size_t>(draw(rng, 0, std::max(0, e - 1)));
    if (kind == 0) {  // parallel to an earlier arc
      arcs.heads.push_back(arcs.heads[earlier]);
      arcs.tails.push_back(arcs.tails[earlier]);
    } else if (kind == 1) {  // opposite to an earlier arc
      arcs.heads.push_back(arcs.tails[earlier]);
      arcs.tails.push_back(arcs.heads[earlier]);
    } else {
      const auto& block =
          usable[static_cast<std::size_t>(draw(rng, 0, static_cast<int>(usable.size()) - 1))];
      const int last = static_cast<int>(block.size()) - 1;
      const int h = draw(rng, 0, last);
      // Drawing from one value fewer and stepping over h gives a tail different from the head
      // without retrying. With last = 2 and h = 1, the draws 0 and 1 become 0 and 2.
      int t = draw(rng, 0, last - 1);
      if (t >= h) ++t;
      arcs.heads.push_back(block[static_cast<std::size_t>(h)]);
      arcs.tails.push_back(block[static_cast<std::size_t>(t)]);
    }
  }
  return arcs;
}

std::shared_ptr<Flow> prepare(const Arcs& arcs) {
  // The comparison looks only at structure, so one constant value serves all arcs.
  const std::vector<double> values(arcs.heads.size(), 1.0);
  return preparedFlow(numberedNames(arcs.n), arcs.heads, arcs.tails, values);
}

TEST(ForestReference, RandomMultigraphsMatchThePassByPassConstruction) {
  int failures = 0;
  Arcs smallest;
  std::string smallestDiff;
  int withChords = 0;
  int withSeveralTrees = 0;
  int withIsolated = 0;
  // Fixed seeds with 500 rounds each give 2000 graphs. Failures are counted instead of reported
  // one by one, and the failing graph with the fewest arcs is kept for the message.
  for (const unsigned seed : {1u, 7u, 2024u, 99991u}) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; ++round) {
      const Arcs arcs = randomArcs(rng);
      const ReferenceForest want(arcs.n, arcs.heads, arcs.tails);
      const std::string diff = structureDifference(*prepare(arcs), want, arcs.n);
      withChords += want.chordComp.empty() ? 0 : 1;
      withSeveralTrees += want.ncomp > 1 ? 1 : 0;
      withIsolated += want.isolated.empty() ? 0 : 1;
      if (diff.empty()) continue;
      ++failures;
      if (smallestDiff.empty() || arcs.heads.size() < smallest.heads.size()) {
        smallest = arcs;
        smallestDiff = diff;
      }
    }
  }
  EXPECT_EQ(failures, 0) << "smallest failing graph: " << smallest.describe() << "\n  "
                         << smallestDiff;
  // The generator must keep reaching the interesting shapes.
  EXPECT_GT(withChords, 500);
  EXPECT_GT(withSeveralTrees, 200);
  EXPECT_GT(withIsolated, 200);
}

TEST(ForestReference, RepeatedPassesOnLongerScrambledPaths) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 200; ++round) {
    Arcs arcs;
    arcs.n = draw(rng, 10, 40);
    std::vector<int> order(static_cast<std::size_t>(arcs.n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::pair<int, int>> edges;
    // The path links all vertices in shuffled order, so there is one component and every further
    // arc must become a chord. Pairs are stored tail first.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      if (draw(rng, 0, 1) == 0)
        edges.emplace_back(order[i], order[i + 1]);
      else
        edges.emplace_back(order[i + 1], order[i]);
    }
    for (int extra = draw(rng, 0, 4); extra > 0; --extra) {
      const int h = draw(rng, 0, arcs.n - 1);
      // An offset from 1 to n - 1, taken modulo n, cannot lead back to h: with n = 10, h = 8 and
      // offset 5 the tail is 3.
      const int t = (h + draw(rng, 1, arcs.n - 1)) % arcs.n;
      edges.emplace_back(t, h);
    }
    // Mixing the list leaves arcs waiting until a neighbour has joined, which forces repeated
    // passes.
    std::shuffle(edges.begin(), edges.end(), rng);
    for (const auto& [t, h] : edges) {
      arcs.tails.push_back(t);
      arcs.heads.push_back(h);
    }
    const ReferenceForest want(arcs.n, arcs.heads, arcs.tails);
    EXPECT_EQ(structureDifference(*prepare(arcs), want, arcs.n), "") << arcs.describe();
  }
}

// Thousands of arcs in several components: the waiting arcs span more than
// one level of the forest step's bit words.
TEST(ForestReference, LargerSparseGraphsWithSeveralComponents) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 3; ++round) {
    Arcs arcs;
    arcs.n = draw(rng, 1000, 1500);
    // With n / 2 arcs at least half the vertices' number of components remain, isolated vertices
    // included. The other rounds have three arcs per vertex and so many chords.
    const int m = round == 0 ? arcs.n / 2 : 3 * arcs.n;
    const int blocks = draw(rng, 1, 5);
    for (int e = 0; e < m; ++e) {
      const int block = draw(rng, 0, blocks - 1);
      // The division can leave vertices over at the end. With n = 1002 and 4 blocks, size is 250
      // and vertices 1000 and 1001 get no arcs.
      const int size = arcs.n / blocks;
      const int h = block * size + draw(rng, 0, size - 1);
      int t = block * size + draw(rng, 0, size - 2);
      if (t >= h) ++t;
      arcs.heads.push_back(h);
      arcs.tails.push_back(t);
    }
    const ReferenceForest want(arcs.n, arcs.heads, arcs.tails);
    EXPECT_EQ(structureDifference(*prepare(arcs), want, arcs.n), "") << "round " << round;
  }
}

// ---------------------------------------------------------------------------
// Worked examples.

struct ForestCase {
  // Becomes the suffix of the test name, so it must be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  int n;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<int> roots;                // per tree, in component order
  std::vector<std::vector<int>> arcs;    // per tree
  std::vector<std::vector<int>> chords;  // per tree
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes of the struct.
void PrintTo(const ForestCase& c, std::ostream* out) { *out << c.name; }

class ForestExample : public ::testing::TestWithParam<ForestCase> {};

TEST_P(ForestExample, GrowsTheExpectedTrees) {
  const ForestCase& c = GetParam();
  const auto flow =
      preparedFlow(numberedNames(c.n), c.heads, c.tails, std::vector<double>(c.heads.size(), 1.0));
  // A wrong count must stop the test here, because the loop looks up one component for each
  // expected root.
  ASSERT_EQ(flow->getNcomp(), static_cast<int>(c.roots.size()));
  for (std::size_t i = 0; i < c.roots.size(); ++i) {
    // Components are numbered from 1, the expected lists from 0.
    const int k = static_cast<int>(i) + 1;
    const Tree& tree = *flow->getForest().at(k);
    EXPECT_EQ(tree.root_, c.roots[i]) << "tree " << k;
    EXPECT_EQ(tree.arcs_, c.arcs[i]) << "tree " << k;
    EXPECT_EQ(flow->getChords().at(k), c.chords[i]) << "tree " << k;
  }
  EXPECT_EQ(structureDifference(*flow, ReferenceForest(c.n, c.heads, c.tails), c.n), "");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ForestExample,
    ::testing::Values(
        // 0->1, 1->2: root is the tail of the last arc.
        ForestCase{"Path", 3, {1, 2}, {0, 1}, {1}, {{1, 0}}, {{}}},
        // 0->1, 1->2, 0->2: the first arc closes the triangle.
        ForestCase{"Triangle", 3, {1, 2, 2}, {0, 1, 0}, {0}, {{2, 1}}, {{0}}},
        // 2->3, 0->1, 1->2: one pass takes every arc.
        ForestCase{"OnePass", 4, {3, 1, 2}, {2, 0, 1}, {1}, {{2, 1, 0}}, {{}}},
        // 1->2, 2->3, 0->1: arc 1 waits for the second pass.
        ForestCase{"TwoPasses", 4, {2, 3, 1}, {1, 2, 0}, {0}, {{2, 0, 1}}, {{}}},
        // 0->1 and 3->4: the highest arc's component comes first.
        ForestCase{"TwoComponents", 5, {1, 4}, {0, 3}, {3, 0}, {{1}, {0}}, {{}, {}}},
        // Two parallel arcs 0->1: the later one is the tree arc.
        ForestCase{"ParallelArcs", 2, {1, 1}, {0, 0}, {0}, {{1}}, {{0}}},
        // Opposite arcs 0->1, 1->0: root 1, the arc 0 is the chord.
        ForestCase{"OppositeArcs", 2, {1, 0}, {0, 1}, {1}, {{1}}, {{0}}}),
    [](const ::testing::TestParamInfo<ForestCase>& param) {
      return std::string(param.param.name);
    });

TEST(ForestShow, TriangleReport) {
  // Arc 2 is listed before arc 1 in the report because edges appear in the order they joined the
  // tree.
  const auto flow = preparedFlow(numberedNames(3), {1, 2, 2}, {0, 1, 0}, {1, 1, 1});
  EXPECT_EQ(stdoutOf([&] { flow->showSpanningForest(); }),
            "# showing spanning forest: ---------------\n"
            "  Component: 1 (Spanning tree)\n"
            "    chords: [0]\n"
            "    Nodes:  {0,1,2}\n"
            "    Edges:  tail --(edge)--> head\n"
            "      0 --(2)--> 2\n"
            "      1 --(1)--> 2\n"
            "# end of spanning forest -----------------\n\n");
}

TEST(ForestShow, TreesWithoutChordsAndChordsInDiscoveryOrder) {
  // Component 1: {3,4} without chords.  Component 2: three parallel arcs
  // 0->1, whose chords are found from the highest index down.
  const auto flow = preparedFlow(numberedNames(5), {1, 1, 1, 4}, {0, 0, 0, 3}, {1, 1, 1, 1});
  EXPECT_EQ(stdoutOf([&] { flow->showSpanningForest(); }),
            "# showing spanning forest: ---------------\n"
            "  Component: 1 (Spanning tree)\n"
            "    chords: []\n"
            "    Nodes:  {3,4}\n"
            "    Edges:  tail --(edge)--> head\n"
            "      3 --(3)--> 4\n"
            "  Component: 2 (Spanning tree)\n"
            "    chords: [1,0]\n"
            "    Nodes:  {0,1}\n"
            "    Edges:  tail --(edge)--> head\n"
            "      0 --(2)--> 1\n"
            "# end of spanning forest -----------------\n\n");
}

TEST(ForestErrors, MissingTopologyEndsTheRun) {
  // The flow is loaded but not prepared, so the forest step has no topology to work on.
  const auto flow = loadedFlow(numberedNames(2), {1}, {0}, {1.0});
  const auto ended = endOf([&] { flow->setSpanningForest(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "\n    Input Error! Flow topology is missing ...\n\n");
  EXPECT_TRUE(flow->getForest().empty());
}

TEST(PathFrom, FollowsThePredecessorLabelsBackToTheStart) {
  const auto flow = loadedFlow(numberedNames(5), {1}, {0}, {1.0});
  // Each entry names the vertex before it: 4 leads to 2, then 1, then 0, which reversed gives 0,
  // 1, 2, 4. Vertex 3 has a label but is not on the way. The flow's single arc plays no part, as
  // the labels alone decide.
  const std::map<int, int> labels{{1, 0}, {2, 1}, {3, 0}, {4, 2}};
  std::vector<int> path;
  EXPECT_EQ(stdoutOf([&] { path = flow->pathFrom(0, 4, labels); }),
            "Label_from::\n"
            "       1 -> 0\n"
            "       2 -> 1\n"
            "       3 -> 0\n"
            "       4 -> 2\n");
  EXPECT_EQ(path, (std::vector<int>{0, 1, 2, 4}));
  // With start and end equal no label is followed, and the path is that one vertex.
  stdoutOf([&] { path = flow->pathFrom(0, 0, labels); });
  EXPECT_EQ(path, std::vector<int>{0});
}

TEST(BrisiEl, RemovesEveryEqualElementKeepingOrder) {
  std::vector<int> seq{4, 1, 4, 2, 4, 3};
  brisi_el(4, seq);
  EXPECT_EQ(seq, (std::vector<int>{1, 2, 3}));
  // Removing a value that is not there leaves the list as it was.
  brisi_el(9, seq);
  EXPECT_EQ(seq, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------------------
// A long cycle whose arcs are listed so that every pass adds one vertex to
// each of two arms growing from the root 0: arm a_1..a_M (arcs pointing
// away from the root) and arm b_1..b_M (arcs pointing towards it), closed by
// an arc from b_M to a_M.  The tree is a path through all 2M+1 vertices and
// the only chord, the arc b_M -> b_{M-1}, closes a cycle through all of them.

struct TwoArms {
  explicit TwoArms(int m) : M(m), n(2 * m + 1) {
    // As many arcs as vertices, one more than a spanning tree holds, so exactly one chord is left.
    const auto arcCount = static_cast<std::size_t>(2 * m + 1);
    heads.resize(arcCount);
    tails.resize(arcCount);
    setArc(arcA(1), 0, a(1));
    for (int k = 2; k <= M; ++k) setArc(arcA(k), a(k - 1), a(k));
    setArc(arcB(1), b(1), 0);
    for (int k = 2; k <= M; ++k) setArc(arcB(k), b(k), b(k - 1));
    setArc(closing(), b(M), a(M));
  }

  int a(int k) const { return k; }
  int b(int k) const { return M + k; }
  // For M = 3 the a arcs get 6, 1, 3, the b arcs 0, 2, 4 and the closing arc 5, which uses each
  // index once. The first a arc takes the highest index because the general formula would give -1,
  // and this also makes its tail, 0, the root.
  int arcA(int k) const { return k == 1 ? 2 * M : 2 * k - 3; }
  int arcB(int k) const { return 2 * k - 2; }
  int closing() const { return 2 * M - 1; }
  // In the last pass the closing arc has the higher index and is scanned first, bringing b_M into
  // the tree. The arc b_M -> b_{M-1} then finds both ends inside.
  int chord() const { return arcB(M); }

  // The first pass takes two a arcs, since index 1 is scanned after the highest index has added
  // a_1, and one b arc. Each later pass adds one of each, and the closing arc comes last. M = 3
  // gives 6, 1, 0, 3, 2, 5. M must be at least 2.
  std::vector<int> expectedTreeArcs() const {
    std::vector<int> arcs{arcA(1), arcA(2), arcB(1)};
    for (int pass = 2; pass < M; ++pass) {
      arcs.push_back(arcA(pass + 1));
      arcs.push_back(arcB(pass));
    }
    arcs.push_back(closing());
    return arcs;
  }

  // Crosses the chord first, goes down arm b to the root, up arm a and back over the closing arc.
  // For M = 3 this is 6, 5, 4, 0, 1, 2, 3, 6.
  std::vector<int> expectedCyclePath() const {
    std::vector<int> walk{b(M)};
    for (int k = M - 1; k >= 1; --k) walk.push_back(b(k));
    walk.push_back(0);
    for (int k = 1; k <= M; ++k) walk.push_back(a(k));
    walk.push_back(b(M));
    return walk;
  }

  int M;
  int n;
  std::vector<int> heads;
  std::vector<int> tails;

 private:
  // Takes the tail before the head, the reverse of the order used when loading a flow.
  void setArc(int e, int t, int h) {
    tails[static_cast<std::size_t>(e)] = t;
    heads[static_cast<std::size_t>(e)] = h;
  }
};

TEST(ForestDeep, TwoArmLayoutMatchesTheReferenceWhenSmall) {
  // Confirms the predicted lists against the reference at small sizes. The large test below can
  // then use the predictions alone, without a reference that rescans its list on each of about M
  // passes.
  for (const int m : {2, 3, 4, 9, 30}) {
    const TwoArms arms(m);
    const ReferenceForest want(arms.n, arms.heads, arms.tails);
    ASSERT_EQ(want.forest.at(1).arcs, arms.expectedTreeArcs()) << "M=" << m;
    ASSERT_EQ(want.chords.at(1), std::vector<int>{arms.chord()}) << "M=" << m;
    ASSERT_EQ(want.cyclePath.at(arms.chord()), arms.expectedCyclePath()) << "M=" << m;
    const auto flow = preparedFlow(numberedNames(arms.n), arms.heads, arms.tails,
                                   std::vector<double>(arms.heads.size(), 1.0));
    EXPECT_EQ(structureDifference(*flow, want, arms.n), "") << "M=" << m;
  }
}

TEST(ForestDeep, PathOfTwoHundredThousandVertices) {
  const TwoArms arms(100000);
  std::vector<double> values(arms.heads.size());
  // Values repeat from -3 to 3. Sums of such whole numbers with a start of 0.5 stay exact in a
  // double, which the equality check at the end depends on.
  for (std::size_t e = 0; e < values.size(); ++e) values[e] = static_cast<double>(e % 7) - 3.0;
  const auto flow = preparedFlow(numberedNames(arms.n), arms.heads, arms.tails, values);

  ASSERT_EQ(flow->getNcomp(), 1);
  const Tree& tree = *flow->getForest().at(1);
  EXPECT_EQ(tree.root_, 0);
  EXPECT_EQ(tree.nodes_.size(), static_cast<std::size_t>(arms.n));
  EXPECT_EQ(tree.arcs_, arms.expectedTreeArcs());
  EXPECT_EQ(flow->getChords().at(1), std::vector<int>{arms.chord()});
  EXPECT_TRUE(flow->getIsolated().empty());

  const std::vector<int> walk = flow->cyclePath(arms.chord());
  EXPECT_EQ(walk, arms.expectedCyclePath());
  const Cycle steps = flow->cycle(arms.chord());
  // Guards the loop, which reads walk[i + 1] for each step.
  ASSERT_EQ(steps.size(), walk.size() - 1);
  // Every step runs along its arc except the one against the closing arc.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto [e, along] = steps[i];
    // The walk leaves a_M for b_M, while the closing arc points from b_M to a_M.
    EXPECT_EQ(along, e != arms.closing()) << "step " << i;
    const int from = walk[i];
    const int to = walk[i + 1];
    // For a step against its arc the pair is swapped, so both sides compare as (tail, head).
    EXPECT_EQ(along ? std::make_pair(from, to) : std::make_pair(to, from),
              std::make_pair(flow->tail(e), flow->head(e)))
        << "step " << i;
  }

  // Potentials from one end of the path match every tree arc exactly.
  std::map<int, double> X;
  std::map<int, bool> visited;
  // This vertex is one end of the tree path and b_M the other, 2M steps away. A traversal that
  // nested one call per vertex would go 200000 calls deep.
  const int end = arms.b(arms.M - 1);
  // The start potential is set before the call, and the others follow from it by the arc values.
  X[end] = 0.5;
  tree.makeX(end, values, X, visited);
  EXPECT_EQ(visited.size(), static_cast<std::size_t>(arms.n));
  for (std::size_t i = 0; i < tree.arcs_.size(); ++i) {
    const double f = values[static_cast<std::size_t>(tree.arcs_[i])];
    // Head minus tail must equal the arc's value whichever way the traversal crossed the arc.
    ASSERT_EQ(X.at(tree.arcHead_[i]) - X.at(tree.arcTail_[i]), f) << "arc " << tree.arcs_[i];
  }
}

}  // namespace
}  // namespace quorin
