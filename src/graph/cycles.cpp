// Basic cycles: each chord followed by the tree path from its head back to
// its tail, walked on demand from the rooted spanning forest.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "flow.h"

namespace quorin {
namespace {

// Rounds to the nearest multiple of 1e-15, so summation residue such as 3e-16 shows as zero while
// 7e-16 shows as 1e-15.
double snapToFemto(double g) { return std::round(g * 1e15) * 1e-15; }

}  // namespace

// Both ends must lie in the same tree, or the climb finds no common vertex. The path opens and
// closes with the tail: chord 3 -> 5, both children of 1, gives 3,5,1,3.
std::vector<int> Flow::cyclePath(int chord) const {
  const int t = idxout_[chord];
  const int h = idxin_[chord];
  // Climb from both ends to their lowest common ancestor: the vertices above
  // h come in walk order, those above t in reverse.
  std::vector<int> fromHead;
  std::vector<int> towardsTail;
  int a = h;
  int b = t;
  while (a != b) {
    // The deeper side climbs, the head's on a tie, so neither passes the common ancestor.
    if (treeDepth_[a] >= treeDepth_[b]) {
      a = treeParent_[a];
      fromHead.push_back(a);
    } else {
      // Stored before the step up, unlike on the head's side, so the common ancestor enters the
      // path only once.
      towardsTail.push_back(b);
      b = treeParent_[b];
    }
  }
  std::vector<int> path{t, h};
  path.insert(path.end(), fromHead.begin(), fromHead.end());
  path.insert(path.end(), towardsTail.rbegin(), towardsTail.rend());
  return path;
}

// Needs two vertices adjacent in the tree: if w is not the parent of u, it is taken to be its
// child.
int Flow::treeArcBetween(int u, int w) const {
  return treeParent_[u] == w ? treeParentArc_[u] : treeParentArc_[w];
}

Cycle Flow::cycle(int chord) const {
  const std::vector<int> path = cyclePath(chord);
  Cycle steps{{chord, true}};
  steps.reserve(path.size() - 1);
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const int e = treeArcBetween(path[i], path[i + 1]);
    // True when the arc leaves the vertex the walk is leaving, false when it is crossed backwards.
    steps.emplace_back(e, idxout_[e] == path[i]);
  }
  return steps;
}

// A minus marks an arc crossed against its direction, as in 3(7)5(-2)1(4)3.
std::string Flow::cycle2string(int chord) const {
  const std::vector<int> path = cyclePath(chord);
  const Cycle steps = cycle(chord);
  std::string text = std::to_string(path[0]);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    text += "(";
    if (!steps[i].second) text += "-";
    text += std::to_string(steps[i].first) + ")" + std::to_string(path[i + 1]);
  }
  return text;
}

namespace {

std::vector<int> sortedChords(const std::map<int, std::vector<int>>& chords, int k) {
  const auto found = chords.find(k);
  if (found == chords.end()) return {};
  std::vector<int> sorted = found->second;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

void Flow::showCycles() const {
  std::cout << "# showing cycles: (chord -> cycle) --------\n";
  std::cout << "(chord -> cycle ... node(edge)node )\n";
  for (int k = 1; k <= ncomp_; ++k) {
    for (const int c : sortedChords(chords_, k)) {
      std::cout << "   " << c << " -> [" << sjoin(cyclePath(c), ',') << "] ... "
                << cycle2string(c) << "\n";
    }
  }
  std::cout << "# end showing cycles ----------------------\n\n";
}

// The shift is added per arc whatever its direction, so shift 1 without flow returns the number of
// arcs.
double Flow::flowGainAlongCycle(int chord, double shift, bool useFlow) const {
  const bool withFlow = shift == 0.0 || useFlow;
  double gain = 0.0;
  for (const auto& [e, along] : cycle(chord)) {
    const double w = withFlow ? df_[e] : 0.0;
    gain += (along ? w : -w) + shift;
  }
  return gain;
}

void Flow::showFlowGainAlongBasicCycles() const {
  std::cout << "  Flow gain along basic cycles:\n";
  for (int k = 1; k <= ncomp_; ++k) {
    std::cout << "  Comp. " << k << "\n";
    for (const int c : sortedChords(chords_, k)) {
      std::cout << "    - chord: " << c << " Fgain: " << snapToFemto(flowGainAlongCycle(c, 0.0, false))
                << "\n";
    }
  }
  std::cout << "\n";
}

void Flow::makeCycleConsistent(int chord) {
  std::cout << "Making cycle (chord " << chord << ") consistent.\n";
  const double gain = flowGainAlongCycle(chord, 0.0, false);
  double d = 0.0;
  // Spreads the gain evenly: 6 over three arcs gives d = -2, and the signed updates below bring
  // the sum to about 0.
  if (std::round(std::fabs(gain) * 1e15) != 0.0) d = -gain / flowGainAlongCycle(chord, 1.0, false);
  // Must precede the update, since it copies df_ while that still holds the source values.
  keepSourceValues();
  for (const auto& [e, along] : cycle(chord)) df_[e] += along ? d : -d;
}

}  // namespace quorin
