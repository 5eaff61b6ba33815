#include "mpi/distributed_run.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/run_steps.h"
#include "flow.h"
#include "mpi/distributed_flow.h"
#include "mpi/capture.h"
#include "mpi/distributed_plot.h"
#include "mpi/distributed_results.h"
#include "mpi/large_components.h"
#include "mpi/exchange.h"
#include "mpi/packing.h"
#include "number_text.h"
#include "output_file.h"
#include "report/plot_svg.h"
#include "report/potential_errors.h"
#include "report/tables.h"
#include "run_end.h"
#include "solve/laplace_solver.h"
#include "solve/result_arcs.h"
#include "solve/results.h"
#include "solve/standard_errors.h"
#include "text/zels.h"

namespace quorin::mpi {

int gatherLimit() {
  const char* text = std::getenv("QUORIN_MPI_GATHER_LIMIT");
  if (text == nullptr || *text == '\0') return 100000;
  return std::atoi(text);
}

namespace {

// What the run is doing, for the message when memory runs out.
const char* gStage = "starting";

bool onAnyRank(const Ranks& ranks, bool value) {
  int flag = value ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &flag, 1, MPI_INT, MPI_LOR, ranks.comm);
  return flag != 0;
}

// ------------------------------------------------------------ transformations

void takeLogarithmsOnRanks(const Ranks& ranks, DistributedFlow& flow, Traffic& traffic) {
  const std::vector<double>& values = flow.fileValues;
  const bool zero = onAnyRank(ranks, std::find(values.begin(), values.end(), 0.0) != values.end());
  const bool negative =
      !zero && onAnyRank(ranks, std::any_of(values.begin(), values.end(), [](double v) { return v < 0.0; }));
  if (zero || negative) {
    // The refusal lists every value: the run ends, so rank 0 may hold them.
    std::vector<std::vector<double>> outgoing(static_cast<std::size_t>(ranks.size));
    outgoing[0] = values;
    const std::vector<double> all = exchange(ranks, outgoing, traffic);
    endRun(std::cout, ranks.leader() ? logarithmRefusal(all, zero) : std::string());
  }
  takeLogarithms(flow.fileValues, flow.base);
}

// The largest magnitude is the flow's, over every rank.
void normalizeOnRanks(const Ranks& ranks, DistributedFlow& flow, double norm) {
  if (!(norm > 0.0)) return;
  flow.flownorm = norm;
  double largest = largestMagnitude(flow.fileValues);
  MPI_Allreduce(MPI_IN_PLACE, &largest, 1, MPI_DOUBLE, MPI_MAX, ranks.comm);
  if (flow.fileArcCount == 0 || !(largest > 0.0)) return;
  scaleToNorm(flow.fileValues, largest, norm);
}

// The base is set before the logarithm is taken, as in quorin.
void applyOverrides(const Ranks& ranks, DistributedFlow& flow, const Options& s, Traffic& traffic) {
  if (s.hasAggregation && !s.aggregation.empty()) flow.aggregation = s.aggregation;
  if (s.hasBase) {
    checkBase(s);
    flow.base = s.base;
  }
  if (s.logflow) takeLogarithmsOnRanks(ranks, flow, traffic);
  if (s.hasFnorm) normalizeOnRanks(ranks, flow, s.fnorm);
}

// ------------------------------------------------------------------ printing

// This rank's part of a braced list: a separator goes before its first
// element when the list has elements on earlier ranks.
template <typename Items, typename Append>
std::string slice(const Items& items, bool afterOthers, Append append) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0 || afterOthers) text += ',';
    append(text, items[i]);
  }
  return text;
}

template <typename Number>
std::string numberSlice(const std::vector<Number>& items, bool afterOthers) {
  return slice(items, afterOthers, [](std::string& text, Number value) { appendNumber(text, value); });
}

void lead(const Ranks& ranks, const std::string& text) {
  if (ranks.leader()) std::cout << text;
}

// quorin's edge list, each rank's slice streamed to rank 0 in turn.  As in
// quorin, arcs with negative values are reversed first.
void showEdgelist(const Ranks& ranks, DistributedFlow& flow, Traffic& traffic) {
  makeArcsPositive(flow.fileHeads, flow.fileTails, flow.fileValues, nullptr);
  lead(ranks, "  Showing edgelist: (" + flow.name + "): \n");
  if (flow.vertexCount > 0) {
    lead(ranks, "    names: {");
    writeInRankOrder(ranks,
                     slice(flow.names, flow.vertexBegin > 0,
                           [](std::string& text, const std::string& name) { text += name; }),
                     traffic);
    lead(ranks, "} (size: " + std::to_string(flow.vertexCount) + ")\n");
  }
  if (flow.vertexCount == 0) {
    lead(ranks, "    edges: {}\n");
  } else {
    const bool after = flow.fileArcBegin > 0;
    lead(ranks, "    idxin: {");
    writeInRankOrder(ranks, numberSlice(flow.fileHeads, after), traffic);
    lead(ranks, "} (size: " + std::to_string(flow.fileArcCount) + ")\n   idxout: {");
    writeInRankOrder(ranks, numberSlice(flow.fileTails, after), traffic);
    lead(ranks, "}\n       df: {");
    writeInRankOrder(ranks, numberSlice(flow.fileValues, after), traffic);
    lead(ranks, "}\n");
  }
  lead(ranks, "\n");
}

// ---------------------------------------------------------------- components

// Which rank solves each component: those above the gather limit are solved
// by all ranks, none holding them whole; the others go whole to one rank, in
// runs of consecutive numbers holding about the same number of vertices per
// rank.  A vertex with only loops is a component of its own, never large:
// quorin's solver reports it.
struct Plan {
  std::vector<int> owner;          // by component number; [0] unused; 0 for large ones
  std::vector<std::int64_t> size;  // vertices by component number
  std::int64_t limit = 0;
  bool large(int k) const {
    const std::int64_t n = size[static_cast<std::size_t>(k)];
    return n > limit && n >= 2;
  }
  int count() const { return static_cast<int>(owner.size()) - 1; }
};

Plan planComponents(const Ranks& ranks, const DistributedFlow& flow) {
  Plan plan;
  plan.limit = gatherLimit();
  const auto slots = static_cast<std::size_t>(flow.componentCount) + 1;
  plan.size.assign(slots, 0);
  for (const int k : flow.component)
    if (k > 0) ++plan.size[static_cast<std::size_t>(k)];
  MPI_Allreduce(MPI_IN_PLACE, plan.size.data(), static_cast<int>(slots), MPI_INT64_T, MPI_SUM, ranks.comm);
  std::int64_t small = 0;
  for (int k = 1; k <= flow.componentCount; ++k)
    if (!plan.large(k)) small += plan.size[static_cast<std::size_t>(k)];
  plan.owner.assign(slots, 0);
  std::int64_t before = 0;
  for (int k = 1; k <= flow.componentCount; ++k) {
    if (plan.large(k)) continue;
    plan.owner[static_cast<std::size_t>(k)] =
        static_cast<int>(std::min<std::int64_t>(ranks.size - 1, before * ranks.size / small));
    before += plan.size[static_cast<std::size_t>(k)];
  }
  return plan;
}

// A component gathered whole on the rank that solves it.
struct OwnedComponent {
  int number = 0;
  std::vector<int> vertices;  // ascending, the flow's numbers
  std::vector<std::string> names;
  std::vector<int> heads;  // the flow's numbers, in quorin's arc order
  std::vector<int> tails;
  std::vector<double> values;
};

struct ArcRecord {
  int head;
  int tail;
  int component;
  double value;
};


// The rank whose block holds vertex v.
int blockOf(const std::vector<std::int64_t>& starts, std::int64_t v) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), v) - starts.begin()) - 1;
}

// Component numbers of the tails of this rank's arcs, asked of the ranks
// whose blocks hold them.
std::vector<int> componentsOfTails(const Ranks& ranks, const DistributedFlow& flow,
                                   const std::vector<std::int64_t>& starts, Traffic& traffic) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<std::vector<int>> asked(size);
  for (const int t : flow.tails) asked[static_cast<std::size_t>(blockOf(starts, t))].push_back(t);
  std::vector<std::int64_t> from;
  const std::vector<int> questions = exchange(ranks, asked, traffic, &from);
  std::vector<std::vector<int>> answers(size);
  std::size_t at = 0;
  for (std::size_t p = 0; p < size; ++p)
    for (std::int64_t i = 0; i < from[p]; ++i, ++at)
      answers[p].push_back(flow.component[static_cast<std::size_t>(questions[at] - flow.vertexBegin)]);
  const std::vector<int> replies = exchange(ranks, answers, traffic);
  std::vector<std::size_t> cursor(size, 0);
  for (std::size_t p = 1; p < size; ++p) cursor[p] = cursor[p - 1] + asked[p - 1].size();
  std::vector<int> labels;
  labels.reserve(flow.tails.size());
  for (const int t : flow.tails) labels.push_back(replies[cursor[static_cast<std::size_t>(blockOf(starts, t))]++]);
  return labels;
}

// The component of each of this rank's solver arcs.
std::vector<int> arcComponents(const Ranks& ranks, const DistributedFlow& flow, Traffic& traffic) {
  std::vector<std::int64_t> starts(static_cast<std::size_t>(ranks.size));
  MPI_Allgather(&flow.vertexBegin, 1, MPI_INT64_T, starts.data(), 1, MPI_INT64_T, ranks.comm);
  return componentsOfTails(ranks, flow, starts, traffic);
}

std::vector<char> largeFlags(const Plan& plan) {
  std::vector<char> large(static_cast<std::size_t>(plan.count()) + 1, 0);
  for (int k = 1; k <= plan.count(); ++k) large[static_cast<std::size_t>(k)] = plan.large(k) ? 1 : 0;
  return large;
}

// The components this rank solves whole, empty, with room for their
// vertices; slot[k] is component k's place among them, -1 elsewhere.
std::vector<OwnedComponent> ownedComponents(const Ranks& ranks, const Plan& plan, std::vector<int>& slot) {
  slot.assign(plan.owner.size(), -1);
  std::vector<OwnedComponent> owned;
  for (int k = 1; k <= plan.count(); ++k) {
    if (plan.large(k) || plan.owner[static_cast<std::size_t>(k)] != ranks.rank) continue;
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
  for (const int k : labels)
    if (!plan.large(k)) ++counts[static_cast<std::size_t>(ownerOf(k))];
  std::vector<int> at = offsetsOf(counts);
  std::vector<ArcRecord> records(static_cast<std::size_t>(at.back()));
  for (std::size_t e = 0; e < labels.size(); ++e) {
    const int k = labels[e];
    if (plan.large(k)) continue;
    records[static_cast<std::size_t>(at[static_cast<std::size_t>(ownerOf(k))]++)] = {
        flow.heads[e], flow.tails[e], k, flow.values[e]};
  }
  return records;
}

// Every component goes whole to its owner: its vertices with their names,
// and its arcs in quorin's order (each rank's arcs follow the earlier
// ranks', so the order survives the exchange).  Each list is sized once:
// at one rank the arcs would otherwise be held three times over.  When no
// component is large, nothing needs the flow's arcs and their labels
// afterwards: they are freed before the arcs travel.
std::vector<OwnedComponent> gatherComponents(const Ranks& ranks, DistributedFlow& flow, const Plan& plan,
                                             std::vector<int>& labels, Traffic& traffic) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<int> slot;
  std::vector<OwnedComponent> owned = ownedComponents(ranks, plan, slot);
  const auto ownerOf = [&](int k) -> OwnedComponent& {
    return owned[static_cast<std::size_t>(slot[static_cast<std::size_t>(k)])];
  };
  {
    std::vector<std::vector<char>> outgoing(size);
    for (std::size_t i = 0; i < flow.component.size(); ++i) {
      const int k = flow.component[i];
      if (k == 0 || plan.large(k)) continue;
      Packer out(outgoing[static_cast<std::size_t>(plan.owner[static_cast<std::size_t>(k)])]);
      out.put(static_cast<int>(flow.vertexBegin + static_cast<std::int64_t>(i)));
      out.put(k);
      out.put(flow.names[i]);
    }
    const std::vector<char> received = exchangeBytes(ranks, std::move(outgoing), traffic);
    for (Unpacker in(received); !in.done();) {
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
      std::vector<int>().swap(flow.heads);
      std::vector<int>().swap(flow.tails);
      std::vector<double>().swap(flow.values);
      std::vector<int>().swap(labels);
    }
    arcs = exchangeItems(ranks, std::move(records), counts);
  }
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

// Rank 0 receives the texts of the components in their order; `use` takes
// each other owner's consecutive texts at once, and rank 0's own one by
// one.  Every rank passes its own texts of the components solved whole, in
// ascending component order, and gets them back emptied; at each large
// component every rank calls `large` (collective) instead.
void inComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine,
                      Traffic& traffic, const std::function<void(const std::string&)>& use,
                      const std::function<void(int)>& large) {
  std::size_t next = 0;
  for (int k = 1; k <= plan.count();) {
    if (plan.large(k)) {
      large(k);
      ++k;
      continue;
    }
    const int owner = plan.owner[static_cast<std::size_t>(k)];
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
      sendText(ranks, run, 0, traffic);
    } else if (ranks.leader()) {
      use(receiveText(ranks, owner, traffic));
    }
    k = end;
  }
}

void writeInComponentOrder(const Ranks& ranks, const Plan& plan, std::vector<std::string>& mine,
                           Traffic& traffic, const std::function<void(int)>& large) {
  inComponentOrder(ranks, plan, mine, traffic, [](const std::string& text) { std::cout << text; }, large);
}

// The large components, by number.
class LargeList {
 public:
  explicit LargeList(std::vector<LargeComponent> components) : components_(std::move(components)) {}
  const LargeComponent& of(int k) const {
    return *std::lower_bound(components_.begin(), components_.end(), k,
                             [](const LargeComponent& c, int number) { return c.number < number; });
  }
  std::vector<LargeComponent>& all() { return components_; }
  const std::vector<LargeComponent>& all() const { return components_; }

 private:
  std::vector<LargeComponent> components_;
};

void showComponents(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                    const std::vector<OwnedComponent>& owned, const LargeList& large, Traffic& traffic) {
  lead(ranks, "  Showing components:\n");
  std::vector<std::string> lines;
  lines.reserve(owned.size());
  for (const OwnedComponent& c : owned)
    lines.push_back("    " + std::to_string(c.number) + " -> {" + numberSlice(c.vertices, false) + "}\n");
  writeInComponentOrder(ranks, plan, lines, traffic, [&](int k) {
    const LargeComponent& c = large.of(k);
    lead(ranks, "    " + std::to_string(k) + " -> {");
    writeInRankOrder(ranks, numberSlice(c.vertices, c.firstRow > 0), traffic);
    lead(ranks, "}\n");
  });
  std::vector<int> isolated;
  for (std::size_t i = 0; i < flow.component.size(); ++i)
    if (flow.component[i] == 0) isolated.push_back(static_cast<int>(flow.vertexBegin + static_cast<std::int64_t>(i)));
  std::int64_t mineCount = static_cast<std::int64_t>(isolated.size());
  std::int64_t before = 0;
  MPI_Exscan(&mineCount, &before, 1, MPI_INT64_T, MPI_SUM, ranks.comm);
  if (ranks.leader()) before = 0;  // MPI_Exscan leaves rank 0's result undefined
  lead(ranks, "    isolated_vertices: {");
  writeInRankOrder(ranks, numberSlice(isolated, before > 0), traffic);
  lead(ranks, "}\n\n");
}

// ------------------------------------------------------------------- solving

// What a solved component leaves for the report and the results.
struct Solved {
  int number = 0;
  std::string potentials;  // its block of the potential table
  std::string weights;     // its block of the weight table (with -w)
  std::optional<std::string> rangeProblem;
  ComponentOutput output;  // with -o
  std::optional<PlotPanel> panel;  // with --plot, when the picture draws it
};


struct RunSettings {
  const Options* options = nullptr;
  std::pair<double, double> range{0.0, 0.0};  // in force for the report
  bool report = true;
  bool results = false;
  bool names = false;  // the results need the vertices' names
  const std::vector<char>* drawn = nullptr;  // with --plot: by component number, whether the picture draws it
};

// The panel of a component solved whole here, as quorin draws it; `sub`
// holds the component alone, `results` are its results.
PlotPanel panelOf(const Flow& sub, const Results& results, int number) {
  const std::vector<ResultArcs> arcs = collectArcs(sub, results, {0}, kPlotLimits.graphVertices, kPlotLimits.arcs);
  PlotPanel panel = plotPanelOf(results.components.at(0), results.names, &arcs.at(0));
  panel.id = number;
  return panel;
}

// A component solved by quorin's own Flow, made of the component alone: its
// vertices renumbered in order, its arcs in order, so that quorin's solver
// sees the same system as in a whole flow, and prints with the whole flow's
// numbers.
Solved solveComponent(OwnedComponent c, const DistributedFlow& flow, const RunSettings& run) {
  std::vector<int> heads(c.heads.size());
  std::vector<int> tails(c.tails.size());
  const auto localOf = [&c](int v) {
    return static_cast<int>(std::lower_bound(c.vertices.begin(), c.vertices.end(), v) - c.vertices.begin());
  };
  for (std::size_t e = 0; e < heads.size(); ++e) {
    heads[e] = localOf(c.heads[e]);
    tails[e] = localOf(c.tails[e]);
  }
  Flow sub(flow.name);
  sub.loadEdges(std::move(c.names), std::move(heads), std::move(tails), std::move(c.values));
  sub.setAggmethod(flow.aggregation);
  sub.setBase(flow.base);
  sub.setXrange(run.range);
  sub.setTopology();
  sub.setIncidence();
  sub.labelComponents();
  sub.setConnectedComponents();
  sub.showNumbersOf(c.vertices, c.number - 1);
  sub.solve(true);
  Solved solved;
  solved.number = c.number;
  solved.rangeProblem = sub.xrangeProblem();
  if (solved.rangeProblem) return solved;
  const Options& s = *run.options;
  const bool drawn = run.drawn != nullptr && (*run.drawn)[static_cast<std::size_t>(c.number)] != 0;
  std::optional<Results> results;
  if (run.results || s.se || drawn) {
    results = collectResults(sub, s.logflow);
    if (s.se) addStandardErrors(sub, *results);
    if (drawn) solved.panel = panelOf(sub, *results, c.number);
    ComponentResult& result = results->components.at(0);
    result.id = c.number;
    for (int& v : result.vertices) v = c.vertices[static_cast<std::size_t>(v)];
  }
  if (run.report) {
    {
      Capture capture;
      if (s.se) {
        // The component's vertex k is the sub-flow's vertex k.
        const auto nameOf = [&](std::size_t k) -> const std::string& { return results->names[k]; };
        std::cout << componentErrorsText(results->components[0], nameOf, s.sort);
        sub.printInconsistency(1, 7);
      } else {
        sub.printPotentialOf(1, s.sort, 11, 9);
      }
      solved.potentials = capture.text();
    }
    if (s.weight) {
      Capture capture;
      sub.printWeightOf(1, s.sort, 11, 9);
      solved.weights = capture.text();
    }
  }
  if (run.results) {
    solved.output.result = std::move(results->components[0]);
    if (run.names) solved.output.names = std::move(results->names);
  }
  return solved;
}

// Each rank its own components, solved whole.  Returns them ascending.
std::vector<Solved> solveComponents(std::vector<OwnedComponent> owned, const DistributedFlow& flow,
                                    const RunSettings& run) {
  std::vector<Solved> solved;
  solved.reserve(owned.size());
  for (OwnedComponent& c : owned) solved.push_back(solveComponent(std::move(c), flow, run));
  return solved;
}

// Ends the run with the message of the first component, in quorin's order,
// whose potentials the range cannot map.
void checkRange(const Ranks& ranks, const Plan& plan, const std::vector<Solved>& solved, const LargeList& large,
                std::pair<double, double> range, Traffic& traffic) {
  int first = INT_MAX;
  for (const Solved& c : solved)
    if (c.rangeProblem) first = std::min(first, c.number);
  std::optional<std::string> largeProblem;
  if (!(range.first == range.second))
    for (const LargeComponent& c : large.all())
      if (c.number < first && (largeProblem = rangeProblem(range, c.number, c.lo, c.hi))) {
        first = c.number;
        break;
      }
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, ranks.comm);
  if (first == INT_MAX) return;
  const int owner = plan.owner[static_cast<std::size_t>(first)];
  std::string message;
  if (plan.large(first))
    message = *rangeProblem(range, first, large.of(first).lo, large.of(first).hi);
  else if (owner == ranks.rank)
    for (const Solved& c : solved)
      if (c.number == first) message = *c.rangeProblem;
  if (!plan.large(first) && owner != 0 && owner == ranks.rank) sendText(ranks, message, 0, traffic);
  if (!plan.large(first) && owner != 0 && ranks.leader()) message = receiveText(ranks, owner, traffic);
  endRun(std::cout, ranks.leader() ? message : std::string());
}

// ------------------------------------------------------------------- results

// The settings as quorin's results report them, from a flow that carries them.
ResultSettings resultSettings(const DistributedFlow& flow, const RunSettings& run) {
  Flow settings(flow.name);
  settings.setAggmethod(flow.aggregation);
  settings.setBase(flow.base);
  settings.setFlownorm(flow.flownorm);
  settings.setXrange(run.range);
  return collectResults(settings, run.options->logflow).settings;
}

// ------------------------------------------------------------------- picture

// The components with potentials (those of two vertices or more), by
// number, and which of them the picture draws.
struct PictureChoice {
  std::vector<int> ids;              // ascending
  std::vector<std::size_t> drawn;    // positions in ids, ascending
  std::vector<char> isDrawn;         // by component number
  std::vector<std::pair<int, ArcList>> arcs;  // rank 0: the arcs of drawn components solved on all ranks
};

PictureChoice choosePicture(const Plan& plan) {
  PictureChoice choice;
  std::vector<std::size_t> sizes;
  for (int k = 1; k <= plan.count(); ++k) {
    const std::int64_t n = plan.size[static_cast<std::size_t>(k)];
    if (n < 2) continue;
    choice.ids.push_back(k);
    sizes.push_back(static_cast<std::size_t>(n));
  }
  choice.drawn = plottedComponents(sizes);
  choice.isDrawn.assign(static_cast<std::size_t>(plan.count()) + 1, 0);
  for (const std::size_t p : choice.drawn) choice.isDrawn[static_cast<std::size_t>(choice.ids[p])] = 1;
  return choice;
}

// Collective.  The arcs a drawn component solved on all ranks needs for its
// graph, kept on rank 0 before the solver's arcs go.
void gatherDrawnArcs(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                     const std::vector<int>& labels, PictureChoice& choice, Traffic& traffic) {
  for (const std::size_t p : choice.drawn) {
    const int k = choice.ids[p];
    if (!plan.large(k) || plan.size[static_cast<std::size_t>(k)] > static_cast<std::int64_t>(kPlotLimits.graphVertices))
      continue;
    ArcList arcs = gatherComponentArcs(ranks, flow, labels, k, traffic);
    if (ranks.leader()) choice.arcs.emplace_back(k, std::move(arcs));
  }
}

// Collective.  The picture, whole on rank 0: each drawn component's panel
// comes from the rank that holds it whole, or from all ranks.
PlotPicture gatherPicture(const Ranks& ranks, const DistributedFlow& flow, const Plan& plan,
                          const PictureChoice& choice, std::vector<Solved>& solved, const LargeList& large,
                          Traffic& traffic) {
  PlotPicture picture;
  if (ranks.leader()) {
    picture.flowName = flow.name;
    picture.componentCount = choice.ids.size();
    picture.leftOut = leftOutRuns(choice.ids, choice.drawn);
  }
  addIsolated(ranks, flow, plan.size, picture, traffic);
  static const ArcList kNoArcs;
  for (const std::size_t p : choice.drawn) {
    const int k = choice.ids[p];
    if (plan.large(k)) {
      const ArcList* arcs = &kNoArcs;
      for (const auto& entry : choice.arcs)
        if (entry.first == k) arcs = &entry.second;
      PlotPanel panel = largePanel(ranks, flow, large.of(k), *arcs, traffic);
      if (ranks.leader()) picture.panels.push_back(std::move(panel));
      continue;
    }
    const int owner = plan.owner[static_cast<std::size_t>(k)];
    if (owner == ranks.rank) {
      const auto mine = std::find_if(solved.begin(), solved.end(), [k](const Solved& c) { return c.number == k; });
      PlotPanel& panel = *mine->panel;
      if (ranks.leader())
        picture.panels.push_back(std::move(panel));
      else
        sendText(ranks, packPanel(panel), 0, traffic);
    } else if (ranks.leader()) {
      picture.panels.push_back(unpackPanel(receiveText(ranks, owner, traffic)));
    }
  }
  return picture;
}

// ----------------------------------------------------------------------- run

int run(const Ranks& ranks, int argc, char* argv[], Traffic& traffic) {
  const Options s = parse(argc, argv);
  if (s.test)
    endRun(std::cout, "quorin-mpi: test mode (-t) is not available here; run quorin -t on one machine.\n");
  const std::optional<ResultsFormat> format = checkCommandLine(s);
  std::optional<QuietReport> quiet;
  if (ranks.leader() && (s.quiet || s.output == "-")) quiet.emplace();
  const bool report = !(s.quiet || s.output == "-");
  startReport(s);

  gStage = "reading the flow file";
  DistributedFlow flow = readDistributedFlow(ranks, s.file);
  applyOverrides(ranks, flow, s, traffic);
  if (ranks.leader()) printBanner(flow.name);
  if (report) showEdgelist(ranks, flow, traffic);

  gStage = "preparing the flow";
  if (flow.flownorm > 0) normalizeOnRanks(ranks, flow, flow.flownorm);
  testFlowInput(flow.name, static_cast<std::size_t>(flow.vertexCount), static_cast<std::size_t>(flow.fileArcCount));
  aggregateArcs(ranks, flow);
  // The file's arcs have been printed and aggregated: only the solver's stay.
  std::vector<int>().swap(flow.fileHeads);
  std::vector<int>().swap(flow.fileTails);
  std::vector<double>().swap(flow.fileValues);
  labelComponents(ranks, flow);
  const Plan plan = planComponents(ranks, flow);
  std::vector<int> labels = arcComponents(ranks, flow, traffic);
  std::vector<OwnedComponent> owned = gatherComponents(ranks, flow, plan, labels, traffic);
  LargeList large(splitLargeComponents(ranks, flow, largeFlags(plan)));
  if (report) showComponents(ranks, flow, plan, owned, large, traffic);

  RunSettings settings;
  settings.options = &s;
  settings.report = report;
  settings.results = format.has_value();
  settings.names = format == ResultsFormat::json;
  settings.range = flow.xrange;
  std::optional<std::pair<double, double>> given;
  if (s.hasRange) {
    given = string2range(s.range);
    if (!(given->first == given->second)) settings.range = *given;
  }
  PictureChoice picture;
  if (s.hasPlot) {
    picture = choosePicture(plan);
    settings.drawn = &picture.isDrawn;
  }
  gStage = "solving";
  const StandardErrorSettings errorSettings;
  solveLargeComponents(ranks, flow, labels, large.all(), traffic, s.se ? &errorSettings : nullptr);
  if (s.hasPlot) gatherDrawnArcs(ranks, flow, plan, labels, picture, traffic);
  // The solver's arcs now live in the components: the slices go.
  std::vector<int>().swap(labels);
  std::vector<int>().swap(flow.heads);
  std::vector<int>().swap(flow.tails);
  std::vector<double>().swap(flow.values);
  std::vector<Solved> solved = solveComponents(std::move(owned), flow, settings);
  if (given && ranks.leader()) std::cout << pairText(*given) << "\n";
  checkRange(ranks, plan, solved, large, settings.range, traffic);

  gStage = "printing the report";
  if (report) {
    std::vector<std::string> blocks;
    blocks.reserve(solved.size());
    lead(ranks, "  Potential\n  ---------\n");
    for (Solved& c : solved) blocks.push_back(std::move(c.potentials));
    writeInComponentOrder(ranks, plan, blocks, traffic, [&](int k) {
      writeLargeTable(ranks, flow, large.of(k), false, s.sort, settings.range, traffic, s.se);
    });
    lead(ranks, "\n");
    if (s.weight) {
      blocks.clear();
      lead(ranks, "  Weight\n  ------\n");
      for (Solved& c : solved) blocks.push_back(std::move(c.weights));
      writeInComponentOrder(ranks, plan, blocks, traffic, [&](int k) {
        writeLargeTable(ranks, flow, large.of(k), true, s.sort, settings.range, traffic);
      });
      lead(ranks, "\n");
    }
    if (ranks.leader()) printFooter({flow.aggregation, flow.base, flow.flownorm, settings.range}, argc, argv);
  }
  if (format || s.hasPlot) gStage = "writing the results";
  std::optional<PlotPicture> drawing;
  if (s.hasPlot) drawing = gatherPicture(ranks, flow, plan, picture, solved, large, traffic);
  if (format) {
    std::vector<ComponentOutput> outputs;
    outputs.reserve(solved.size());
    for (Solved& c : solved) outputs.push_back(std::move(c.output));
    std::vector<Solved>().swap(solved);
    const ResultsDestination destination{&s, *format, &quiet, resultSettings(flow, settings)};
    std::vector<LargeOutput> largeOutputs;
    largeOutputs.reserve(large.all().size());
    for (LargeComponent& c : large.all())
      largeOutputs.push_back(largeOutput(ranks, std::move(c), destination.settings.range, traffic));
    writeResultsOnRanks(ranks, flow, plan.owner, std::move(outputs), std::move(largeOutputs), destination, traffic);
  }
  // Nothing collective follows: a failed write ends the run on rank 0 alone.
  if (drawing && ranks.leader()) writeOutputFile(s.plot, plotSvg(*drawing));
  return 0;
}

}  // namespace

int runOnRanks(const Ranks& ranks, int argc, char* argv[], Traffic& traffic) {
  int status = 0;
  try {
    status = run(ranks, argc, argv, traffic);
  } catch (const RunEnded& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "quorin: out of memory while " << gStage << "\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    if (ranks.leader()) std::cerr << "quorin: " << e.what() << "\n";
    status = 1;
  }
  // Rank 0's status is the run's: an error that only rank 0 meets (writing
  // a file) ends the run there after every collective step.
  MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
  return status;
}

}  // namespace quorin::mpi
