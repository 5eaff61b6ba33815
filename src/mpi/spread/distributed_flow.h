// A flow spread over the ranks of a quorin-mpi run: what each rank holds
// once the flow is read, and after it is prepared and split into components.
// No rank holds the whole flow; every list is a slice, and the slices of the
// ranks, taken in rank order, are quorin's list in quorin's order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mpi/comm/ranks.h"
#include "run/options.h"

namespace quorin::mpi {

struct DistributedFlow {
  // The flow file's single-valued statements, the same on every rank.
  std::string name;
  std::string aggregation;           // as quorin's reader leaves it
  double base = 0.0;
  double flownorm = 0.0;
  std::pair<double, double> xrange{0.0, 0.0};

  std::int64_t vertexCount = 0;      // n: vertices as the file numbers them
  std::int64_t fileArcCount = 0;     // arcs as the file lists them
  // True when the ranks could not split the file (standard input, a form
  // such as a list given twice) and rank 0 read it whole with quorin's
  // reader, then handed out the slices.
  bool readByLeader = false;

  // This rank's block of vertex numbers [vertexBegin, vertexEnd) and their
  // names (names[i] belongs to vertex vertexBegin + i).  Blocks follow the
  // rank order and cover 0..n-1.
  std::int64_t vertexBegin = 0;
  std::int64_t vertexEnd = 0;
  std::vector<std::string> names;

  // This rank's slice of the file's arc list, in file order: arc
  // fileArcBegin + i has head heads[i] (idxin), tail tails[i] (idxout) and
  // value values[i] (flowvalues).  Transformations of the values (logarithm,
  // normalisation) act on these in place.
  std::int64_t fileArcBegin = 0;
  std::vector<int> fileHeads;
  std::vector<int> fileTails;
  std::vector<double> fileValues;

  // Filled by aggregateArcs: the arcs the solver uses, in quorin's order
  // (aggregated where the aggregation asks for it, else the file's arcs):
  // this rank's slice, starting at arc solveArcBegin of solveArcCount.
  std::int64_t solveArcCount = 0;
  std::int64_t solveArcBegin = 0;
  std::vector<int> heads;
  std::vector<int> tails;
  std::vector<double> values;

  // Filled by labelComponents: by vertex of this rank's block, the number
  // quorin gives its component (1..componentCount), 0 for an isolated
  // vertex.
  std::vector<int> component;
  int componentCount = 0;
};

// Collective.  Reads `path` with quorin's rules; each rank parses only its
// own byte ranges.  A flow quorin refuses ends the run with quorin's message
// and status, written once, by rank 0: every rank then throws RunEnded with
// that status.  The vertex blocks are the stretches of the vertex list each
// rank parsed (uneven, some may be empty); the file arcs are in even blocks.
DistributedFlow readDistributedFlow(const Ranks& ranks, const std::string& path);

// Collective.  The command line's changes to the file's values, in
// quorin's order: the aggregation, the base of -b (the run ends when it is
// not above 1), the logarithm of -l (refused, listing every value, for a
// value that is zero or negative) and the norm of -n.
void applyOverrides(const Ranks& ranks, DistributedFlow& flow, const Options& s);

// Collective.  Scales the file's values so that the largest magnitude over
// every rank becomes `norm`, when `norm` is positive.
void normalizeOnRanks(const Ranks& ranks, DistributedFlow& flow, double norm);

// Collective.  Fills the solver's arcs from the file's arcs as quorin's
// preparation does (parallel arcs combined across ranks by the aggregation).
void aggregateArcs(const Ranks& ranks, DistributedFlow& flow);

// Collective.  Fills `component` and `componentCount`, numbered as quorin
// numbers its components.
void labelComponents(const Ranks& ranks, DistributedFlow& flow);

}  // namespace quorin::mpi
