// The class family of quorin: the edge list, the flow built on it, the
// flow-file reader, and the spanning trees of a flow.  Definitions live by
// subsystem: src/graph (Edgelist, Flow structure, Graph, Tree), src/text
// (txtFlow), src/solve (potentials, inconsistency, weights) and src/report
// (potential and weight tables, consistency tests).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "incidence.h"
#include "name_list.h"
#include "run_end.h"
#include "solver_facts.h"

namespace quorin {

// Elements as the standard stream writes them by default, separated by `sep`.
template <typename Container>
std::string sjoin(const Container& items, char sep) {
  std::ostringstream out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out << sep;
    out << item;
    first = false;
  }
  return out.str();
}

// Writes "{" a,b,... "}" to standard output, without a line end.
void cprint(const std::vector<int>& items, const std::string& sep);

// Removes every element equal to `value`, keeping the order of the others.
template <typename T>
void brisi_el(const T& value, std::vector<T>& seq) {
  std::vector<T> kept;
  kept.reserve(seq.size());
  for (const T& item : seq)
    if (!(item == value)) kept.push_back(item);
  seq.swap(kept);
}

using Cycle = std::vector<std::pair<int, bool>>;

// Sorts a cycle by arc index; the orientation flags travel with their arcs.
template <typename A, typename B>
void sort_cycle(std::vector<std::pair<A, B>>& cycle) {
  std::sort(cycle.begin(), cycle.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Value rules of the flow's transformations, shared by every program that
// transforms a flow's values, whole or in slices.
// The largest magnitude among the values, NaNs skipped; -1 when there is none.
double largestMagnitude(const std::vector<double>& values);
// Scales the values so that a magnitude of `largest` becomes `norm`.
void scaleToNorm(std::vector<double>& values, double largest, double norm);
// The inconsistency index from the sums over a component's arcs of f x,
// f^2 and x^2 (flow values and potential differences, each scaled by a power
// of two): the arc cosine in degrees, rounded to 0.01 as the report prints
// it.  NaN when a sum of squares is 0.
double angleOfSums(double fx, double ff, double xx);
// The same angle in full, from the flow and the differences divided by their
// norms (u and v): Kahan's 2 atan2(|u - v|, |u + v|), accurate at any angle.
// add() takes each value and norm scaled as for angleOfSums.  Parts may be
// summed apart (blocks, ranks) and merged in a fixed order.
struct UnitDistances {
  double apart = 0.0;     // sum of (u - v)^2
  double together = 0.0;  // sum of (u + v)^2
  void add(double f, double fNorm, double ax, double xNorm);
  void merge(const UnitDistances& other);
  double angle() const;  // degrees; NaN where a norm is 0
};
// Replaces the values by their logarithms to `base`.
void takeLogarithms(std::vector<double>& values, double base);
// The message refusing logarithms of `values` (all the flow's values), which
// hold a zero (`zero`) or else a negative value.
std::string logarithmRefusal(const std::vector<double>& values, bool zero);
// Reverses every arc with a negative value and negates the value (and its
// source value, when `source` is given).
void makeArcsPositive(std::vector<int>& heads, std::vector<int>& tails, std::vector<double>& values,
                      std::vector<double>* source);
// Ends the run when a flow to be prepared has no name, no vertices or no arcs.
void testFlowInput(const std::string& name, std::size_t vertices, std::size_t arcs);

class Edgelist : public std::enable_shared_from_this<Edgelist> {
 public:
  explicit Edgelist(std::string name);
  Edgelist(const Edgelist&) = default;
  Edgelist& operator=(const Edgelist&) = default;
  virtual ~Edgelist() = default;

  virtual void checkEdgelist();
  virtual std::string getName() const;

  int head(const int& e) const { return idxin_[static_cast<std::size_t>(e)]; }
  int tail(const int& e) const { return idxout_[static_cast<std::size_t>(e)]; }
  std::size_t getNnum() const { return nnum_; }
  std::size_t getEnum() const { return enum_; }
  std::vector<int>& getidxin() { return idxin_; }
  std::vector<int>& getidxout() { return idxout_; }
  // Mutable access keeps the source values apart first.
  std::vector<double>& getdf() {
    keepSourceValues();
    return df_;
  }
  std::vector<double>& getdf_source() {
    keepSourceValues();
    return df_source_;
  }
  std::vector<int>& getidxnodes() { return idxnodes_; }
  const std::vector<int>& getidxin() const { return idxin_; }
  const std::vector<int>& getidxout() const { return idxout_; }
  const std::vector<double>& getdf() const { return df_; }
  const std::vector<double>& getdf_source() const { return sourceIsDf_ ? df_ : df_source_; }
  std::vector<std::string> getVnames() const { return vnames_.toStrings(); }
  const NameList& vertexNames() const { return vnames_; }
  void setName(const std::string& name) { name_ = name; }
  std::string getFilename() const { return filename_; }
  void setFilename(const std::string& name) { filename_ = name; }
  std::string getAggmethod() const { return aggmethod_; }
  std::pair<double, double> getXrange() const { return Xrange_; }
  double getFlownorm() const { return flownorm_; }
  void setFlownorm(double norm) { flownorm_ = norm; }
  double getBase() const { return base_; }
  void setBase(double base) { base_ = base; }
  // Both replace only the names: the index maps keep what they held.
  void setNodes(const std::vector<std::string>& names);
  void setVnames(const std::vector<std::string>& names);
  const std::map<std::string, std::string>& getInfo() const { return info_; }
  const std::map<int, std::string>& getIdxname() const;
  const std::map<std::string, int>& getNameidx() const;

  // Appenders.  The sequence forms of idxin and df also refresh enum_ and
  // df_source_ respectively; the single-value forms touch nothing else.
  void idxin(int value);
  void idxout(int value);
  void df(double value);
  void idxin(std::vector<int> values);
  void idxout(std::vector<int> values);
  void df(std::vector<double> values);
  // An empty argument reloads the current list, so a reload never empties it.
  void reload_idxin(std::vector<int> values = {});
  void reload_idxout(std::vector<int> values = {});
  void reload_df(std::vector<double> values = {});

  void addNodes(const std::vector<std::string>& names);
  void addNodes(NameList names);
  void addToInfo(const std::string& key, const std::string& text);
  bool isLoaded(const std::string& key);

  // Checks end the run with their message on failure.
  void checkName() const;
  void checkNodes() const;
  void checkUnique() const;
  void checkSize() const;
  void checkLoops() const;
  void checkIdxs() const;
  bool flowHasNegativeValue() const;

  void showEdgelist(bool source, int width);
  void showEdges(bool source, int width) const;

  // Transformations.
  void aggregate();
  void normalize(double norm);
  void multiply(double factor);
  void logFlow();
  void makePositive();
  void setXrange(std::pair<double, double> range);
  void setAggmethod(const std::string& method);
  void join(const std::shared_ptr<Edgelist>& other);
  void join(std::unique_ptr<Edgelist> other);

 protected:
  std::string name_;
  NameList vnames_;
  std::vector<int> idxnodes_;
  // The values as the last sequence form of df left them (reversed arcs
  // negated with them); while they equal df_ (sourceIsDf_) they are not
  // stored apart.  Code that changes df_ otherwise calls keepSourceValues
  // first.
  std::vector<double> df_source_;
  bool sourceIsDf_ = false;
  void keepSourceValues();
  // Index <-> name maps of addNodes.  While they can be derived from vnames_
  // and idxnodes_ they are built only on request (nameMapsMade_); once the
  // names are replaced they are kept up to date instead (nameMapsKept_).
  mutable std::map<int, std::string> idxname_;
  mutable std::map<std::string, int> nameidx_;
  mutable bool nameMapsMade_ = false;
  bool nameMapsKept_ = false;
  std::string filename_;
  std::vector<std::string> aggmethods_{"sum", "average", "undef"};
  double flownorm_ = -1.0;
  double base_ = 2.0;
  std::string aggmethod_ = "undef";
  std::vector<int> idxin_;
  std::vector<int> idxout_;
  std::vector<double> df_;
  std::size_t enum_ = 0;
  std::size_t nnum_ = 0;
  std::pair<double, double> Xrange_{0.0, 0.0};
  std::map<std::string, std::string> info_;
  std::map<std::string, bool> infoFlags_;

 private:
  void makeNameMaps() const;
  void printArcLines(const std::vector<double>& values, int width) const;
};

// A spanning tree grown by Flow::setSpanningForest.  Vertex and arc indices are
// those of the flow; only the tree's own vertices and arcs are stored, so a
// forest of many small trees costs memory linear in the flow.
class Graph {
 public:
  explicit Graph(int n) : nnum_(n) {}
  Graph(const Graph&) = default;
  Graph& operator=(const Graph&) = default;
  virtual ~Graph() = default;

  // Records arc e (tail t, head h) as an arc of the graph.
  void addArc(int e, int h, int t);

  std::vector<int> nodes_;    // ascending once the tree is complete
  int nnum_;
  std::vector<int> arcs_;     // in the order added
  std::vector<int> arcHead_;  // parallel to arcs_
  std::vector<int> arcTail_;  // parallel to arcs_
};

class Tree : public Graph {
 public:
  Tree(int n, int root) : Graph(n), root_(root) { nodes_.push_back(root); }

  // Assigns X[u] for every tree vertex u reachable from v so that
  // X(head) - X(tail) = flow[e] on every tree arc, starting from X[v].
  // Iterative, so a deep tree cannot exhaust the stack.  Returns false.
  bool makeX(int v, const std::vector<double>& flow, std::map<int, double>& X,
             std::map<int, bool>& visited) const;

  int root_;
};

// The solver's working storage (Laplacian and right-hand side of the last
// component solved); defined by the solver so that only it sees Eigen.
struct LaplaceSystem;
// How the Laplacian equations are solved; see solve/laplace_solver.h.
struct LaplaceSettings;
struct LaplaceOutcome;

class Flow : public Edgelist {
 public:
  explicit Flow(std::string name);

  std::string getName() const override;
  virtual void loadEdges(const std::shared_ptr<Edgelist>& list);
  virtual void loadEdges(std::vector<std::string> names, std::vector<int> heads,
                         std::vector<int> tails, std::vector<double> values);
  // The same, the names handed over as they are stored.
  void loadEdgeLists(NameList names, std::vector<int> heads, std::vector<int> tails,
                     std::vector<double> values);
  virtual void reloadEdges();
 private:
  void loadArcs(std::vector<int> heads, std::vector<int> tails, std::vector<double> values);
  void setIdxToName();

 public:
  void joinEdges(const std::shared_ptr<Flow>& other);
  void addAttr(std::string name, std::string value);
  std::multimap<std::string, std::string> getAttr() const { return attrs_; }
  void printVertices();
  void showInconsistency() const;

  // Preparation (graph).  withForest also grows the spanning forest that the
  // tests of test mode walk; the components and their numbering come out the
  // same without it.
  void makeFlow(bool withForest = true);
  void testInput() const;
  void setTopology();
  std::map<int, std::set<int>> getSTneighbors(const std::vector<int>& arcs) const;
  void setSpanningForest();
  void setBasicCycles();
  void setConnectedComponents();
  // Arcs at each vertex by incidence, in ascending arc order: built once by
  // makeFlow for the component search and the solver.
  void setIncidence();
  void labelComponents();
  const std::vector<std::size_t>& incidenceStart() const { return incidenceStart_; }
  const std::vector<IncidentArc>& incidence() const { return incidence_; }
  void showComponents();
  void showSpanningForest() const;
  std::vector<int> pathFrom(int from, int to, const std::map<int, int>& labels) const;

  // Basic cycles, built on demand from the spanning trees.
  std::vector<int> cyclePath(int chord) const;
  Cycle cycle(int chord) const;
  std::string cycle2string(int chord) const;
  void showCycles() const;
  double flowGainAlongCycle(int chord, double shift, bool useFlow) const;
  void showFlowGainAlongBasicCycles() const;
  void makeCycleConsistent(int chord);

  // Solving.  The settings replace the defaults of solve/laplace_solver.h.
  void setLaplaceSettings(const LaplaceSettings& settings);
  void solve(bool useLaplace);
  // Frees the incidence lists and the solver's scratch, which whatever
  // needs them again rebuilds: a run that only reports after solving holds
  // less while it formats.
  void releaseSolverScratch();
  void solveComponents(bool useLaplace);
  bool isComplete(int component) const;
  void solve_complete(int component);
  void makeFlowDiffEigen(int component);
  void solve_laplace(int component);
  void makeLaplaceMatrix(int component);
  std::vector<double> solveLaplaceEq() const;
  // One component's potentials into X_, with `system` as working storage;
  // the maps by component stay untouched, so that components can be solved
  // side by side.  Returns how the component was solved.
  SolverFacts solveCompleteInto(int component, LaplaceSystem& system);
  LaplaceOutcome solveLaplaceInto(int component, LaplaceSystem& system);
  void fillFlowDiff(int component, LaplaceSystem& system) const;
  void fillLaplaceMatrix(int component, LaplaceSystem& system) const;
  // Whether a component may be solved beside others: it cannot reach the
  // multigrid or external solvers, which run on the main thread alone.
  bool solvableAside(int component) const;
  static void normalizePotentialEigen(std::vector<double>& x);
  static void normalizePotential(std::map<int, double>& x);
  static std::map<int, double> eigenVector2map(const std::vector<double>& x);
  std::map<std::string, std::vector<double>> setComponentFlowVector(int component) const;
  // The index rounded to 0.01, as incIdx_ keeps it and the report prints it.
  double setInconsistencyIndex(int component) const;
  // The angle from one or, with `full`, two passes more over the arcs.
  double componentAngle(int component, bool full) const;
  static double getIncIdx_05(int n);
  static double getIncIdx_10(int n);
  void printInconsistency(int component, int width) const;
  // The lines printInconsistency writes, for index `inc` of a component of
  // n vertices.
  static void printInconsistencyLines(double inc, std::size_t n, int width, const std::string& unit);
  void makeWeight();
  void solve_cycle(int component);

  // A flow cut out of a larger one (quorin-mpi solves components apart)
  // prints with the larger flow's numbers: vertex v as vertexNumbers[v], its
  // component c as c + componentShift.
  void showNumbersOf(std::vector<int> vertexNumbers, int componentShift);

  // Reports and tests.
  // Ends the run when the range in force, once an infinite end has taken a
  // component's own extreme, does not have its lower end below its upper
  // end for some component.
  void checkXrange() const;
  // The message checkXrange ends the run with, if any.
  std::optional<std::string> xrangeProblem() const;
  void printPotential(const std::string& title, bool sort, bool flag, int titleWidth,
                      int entryWidth) const;
  void printWeight(const std::string& title, bool sort, bool flag, int titleWidth,
                   int entryWidth) const;
  // One component's block of the potential (weight) table, as printPotential
  // (printWeight) writes it.
  void printPotentialOf(int component, bool sort, int titleWidth, int entryWidth) const;
  void printWeightOf(int component, bool sort, int titleWidth, int entryWidth) const;
  void testTransitivity();
  static bool isCycleTransitive(const Cycle& cycle);
  void testRankReversal() const;
  void testCOP() const;

  // Read access for callers and tests.
  int getNcomp() const { return ncomp_; }
  const std::map<int, std::vector<int>>& getComponents() const { return components_; }
  const std::vector<int>& getIsolated() const { return isolated_; }
  const std::map<int, std::vector<int>>& getChords() const { return chords_; }
  const std::map<int, std::shared_ptr<Tree>>& getForest() const { return forest_; }
  // Potentials by vertex name, per solved component: a view of X_ made on request.
  const std::map<int, std::map<std::string, double>>& getCompX() const;
  const std::map<int, std::map<std::string, double>>& getCompW() const;
  const std::vector<double>& getX() const { return X_; }
  const std::map<std::string, double>& getNameW() const;
  const std::vector<double>& getW() const;
  // Components that have potentials (two or more vertices, solved), ascending.
  std::vector<int> componentsWithPotentials() const;
  const std::map<int, double>& getIncIdx() const { return incIdx_; }
  // The index of incIdx_ in full, for results files: the index's two
  // passes over the component's arcs again, and a third.
  double inconsistencyAngle(int component) const;
  // How the potentials of a solved component were found; empty facts for
  // any other component.
  const SolverFacts& solverFacts(int component) const;
  // Whether every solved component converged (SolverFacts::status).  A
  // run's exit status is 2 when one did not: its results were produced,
  // but some potentials are approximate.  Each component that did not
  // converge has said so on standard error while solving.
  bool allConverged() const;
  const std::vector<double>& getFlowDiff() const { return flowDiff_; }
  // Adjacency lists and the name-to-index map are built on request from the
  // arc list and names as they stand: nothing in a run reads them.
  const std::vector<std::vector<int>>& getOutAdj() const;
  const std::vector<std::vector<int>>& getInAdj() const;
  const std::vector<std::vector<int>>& getAdj() const;
  const NameList& getIdxToName() const { return idxToName_; }
  const std::map<std::string, int>& getNameToIdx() const;
  // The solver's working storage; see solve/laplace_system.h.
  const LaplaceSystem& getLaplaceSystem() const;
  bool getStatus(const std::string& flag) { return status_[flag]; }
  // Arcs of a component in ascending arc order.
  const std::vector<int>& componentArcs(int component) const;
  int componentOfChord(int chord) const { return chordComp_[static_cast<std::size_t>(chord)]; }
  // Local index of a vertex inside its component (rank in the vertex set).
  int localIndex(int v) const { return localIdx_[static_cast<std::size_t>(v)]; }

 protected:
  std::string flowName_;
  std::multimap<std::string, std::string> attrs_;
  mutable std::vector<std::vector<int>> outAdj_;
  mutable std::vector<std::vector<int>> inAdj_;
  mutable std::vector<std::vector<int>> adj_;
  mutable bool adjacencyMade_ = false;
  int ncomp_ = 1;
  NameList idxToName_;  // by vertex index
  mutable std::map<std::string, int> nameToIdx_;
  mutable bool nameToIdxMade_ = false;
  std::map<int, std::shared_ptr<Tree>> forest_;
  std::map<int, std::vector<int>> components_;  // ascending vertex sets
  std::vector<int> isolated_;                   // ascending
  std::map<int, std::vector<int>> chords_;      // discovery order
  // One entry per solved component; an empty inner map is filled from X_ by getCompX.
  mutable std::map<int, std::map<std::string, double>> compX_;
  std::vector<double> X_;         // by vertex; 0 where no potential
  std::vector<double> flowDiff_;  // by vertex; 0 for vertices without arcs
  std::vector<int> localIdx_;     // by vertex; -1 outside every component
  std::map<int, double> incIdx_;
  std::map<int, SolverFacts> solverFacts_;  // by component number, solved ones only
  std::vector<int> chordComp_;    // by arc: component number of every arc
  std::map<std::string, bool> status_;
  std::string angleUnit_ = "\xC2\xB0";
  std::vector<int> shownVertex_;  // empty: vertices print as their own index
  int componentShift_ = 0;
  std::shared_ptr<LaplaceSystem> laplace_;  // made by the solver on first use
  std::shared_ptr<const LaplaceSettings> laplaceSettings_;  // null: the defaults

  // Rooted form of the spanning forest, by vertex: the tree neighbour towards
  // the root, the arc joining them, and the distance to the root.  The basic
  // cycles are walked from these on demand instead of being stored.
  std::vector<int> treeParent_;
  std::vector<int> treeParentArc_;
  std::vector<int> treeDepth_;
  std::vector<int> vertexComp_;  // by vertex: component number, 0 for none
  std::vector<std::vector<int>> compArcs_;  // by component number: its arcs, ascending
  // The arcs at vertex v are incidence_[incidenceStart_[v] .. incidenceStart_[v + 1]).
  std::vector<std::size_t> incidenceStart_;
  std::vector<IncidentArc> incidence_;
  std::vector<int> solvePosition_;  // the sparse solver's scratch by vertex, -1 between solves

  // ---- Weights (solve/weights.cpp).  Made by makeWeight or on the first
  // request, so a run without a weight report never computes them.  The maps
  // by vertex name are views built from W_ only when asked for.
  mutable std::vector<double> W_;  // by vertex; NaN where the vertex has no weight
  mutable bool weightsMade_ = false;
  mutable std::map<int, std::map<std::string, double>> compW_;
  mutable std::map<std::string, double> nameW_;
  mutable bool weightViewsMade_ = false;
  void computeWeights() const;
  void ensureWeights() const;
  // ---- end of weights

 private:
  void growTree(int k, int root, struct ForestScratch& scratch);
  int treeArcBetween(int u, int w) const;
};

struct FlowLayout;  // text/list_ranges.h

class txtFlow : public Flow {
 public:
  explicit txtFlow(std::string path);

  void setName(const std::string& name) { flowname_ = name; }
  // Reads the file (path "-": standard input) into `file` and returns where
  // its statements lie, once they have passed testLines.
  FlowLayout preloadText(std::string& file) const;
  void testLines(const FlowLayout& layout, std::string_view file) const;
  bool isReservedWord(const std::string& word) const;
  void testKeyWords(const std::string& key) const;
  void loadText();
  // Loaders of single values take a statement's value as written after its
  // ":", joined; whitespace and braces in it are ignored (blanks are reduced
  // in the flow name).  List loaders take the raw bytes of a list, `offset`
  // of them in the file of `layout`.  Every number must be one whole number;
  // anything else ends the run.
  void loadValue(const std::string& key, std::string_view value);
  void loadFlowname(std::string_view value);
  void loadVertices(std::string_view body, std::uint64_t offset, const FlowLayout& layout);
  void loadIdxin(std::string_view body, std::uint64_t offset, const FlowLayout& layout);
  void loadIdxout(std::string_view body, std::uint64_t offset, const FlowLayout& layout);
  void loadFlowvalues(std::string_view body, std::uint64_t offset, const FlowLayout& layout);
  void loadAggmethod(std::string_view value);
  void loadFlownorm(std::string_view value);
  void loadBase(std::string_view value);
  void loadXrange(std::string_view value);
  // Loads the file and builds the flow from it; a reader used once (a
  // temporary) hands its lists over instead of copying them.
  std::shared_ptr<Flow> makeFlow() &;
  std::shared_ptr<Flow> makeFlow() &&;

  // Read access for tests.
  const std::string& getFlowname() const { return flowname_; }
  std::vector<std::string> getVertices() const { return vertices_.toStrings(); }
  const std::vector<int>& getInIdx() const { return inIdx_; }
  const std::vector<int>& getOutIdx() const { return outIdx_; }
  const std::vector<double>& getFlowvalues() const { return flowvalues_; }
  const std::string& getAggregation() const { return aggregation_; }
  double getFnorm() const { return fnorm_; }

 private:
  std::string flowname_;
  NameList vertices_;
  std::map<std::string, bool> loaded_;
  std::vector<int> inIdx_;
  std::vector<int> outIdx_;
  std::vector<double> flowvalues_;
  std::string aggregation_ = "undef";
  double fnorm_ = -1.0;
  std::string path_;

  void finishFlow(Flow& flow) const;
};

}  // namespace quorin
