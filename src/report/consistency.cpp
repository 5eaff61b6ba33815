// Consistency tests of test mode: transitivity of the basic cycles, rank
// reversal per arc and order preservation per pair of arcs.
#include <iostream>
#include <string>
#include <vector>

#include "flow.h"
#include "number_text.h"

namespace quorin {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // bytes of report text written at once

double potentialOf(const std::vector<double>& X, int v) {
  return v >= 0 && static_cast<std::size_t>(v) < X.size() ? X[v] : 0.0;
}

}  // namespace

// Transitive when the directions along the cycle form one block passed along
// and one block passed against: run values [true, false] or [true, false, true].
bool Flow::isCycleTransitive(const Cycle& cycle) {
  std::vector<bool> runs;
  bool previous = false;
  for (const auto& step : cycle) {
    if (step.second != previous) runs.push_back(step.second);
    previous = step.second;
  }
  const std::vector<bool> twoBlocks{true, false};
  const std::vector<bool> wrapped{true, false, true};
  return runs == twoBlocks || runs == wrapped;
}

namespace {

// How a cycle's walk passes an arc with respect to the preference the arc
// states: an arc with a negative value prefers its tail, so passing it along
// its direction goes against its preference; an arc of value 0 states
// indifference and may be taken either way.
enum class Pass { withPreference, againstPreference, either };

std::vector<Pass> passesByPreference(const Cycle& cycle, const std::vector<double>& values) {
  std::vector<Pass> passes;
  passes.reserve(cycle.size());
  for (const auto& [e, along] : cycle) {
    const double value = values[static_cast<std::size_t>(e)];
    if (value == 0.0)
      passes.push_back(Pass::either);
    else
      passes.push_back(along != (value < 0.0) ? Pass::withPreference : Pass::againstPreference);
  }
  return passes;
}

// Whether some direction of the indifferent arcs makes the cycle two blocks
// going around it, one passed with the preferences and one against them.
// The question is about the cycle, not where its walk starts or which way
// it goes, so the stored direction of a zero arc (which follows the
// numbering of the vertices) cannot change the answer.  Without zero arcs it
// is the test of isCycleTransitive.
bool canBeTwoBlocks(const std::vector<Pass>& passes) {
  std::vector<bool> fixed;
  for (const Pass pass : passes)
    if (pass != Pass::either) fixed.push_back(pass == Pass::withPreference);
  std::size_t changes = 0;  // going around the cycle once
  for (std::size_t i = 0; i < fixed.size(); ++i)
    if (fixed[i] != fixed[(i + 1) % fixed.size()]) ++changes;
  if (changes == 2) return true;
  // All fixed arcs one way round (or none): an indifferent arc can be the
  // other block.
  return changes == 0 && fixed.size() < passes.size() && passes.size() >= 2;
}

}  // namespace

void Flow::testTransitivity() {
  if (!infoFlags_["make"]) {
    endRun(std::cout, "\n Run Flow::makeFlow() first. After you may test  transitivity.\n\n");
  }
  std::cout << "# testing flow transitivity --------------- " << std::endl;
  bool transitive = true;
  for (int k = 1; k <= ncomp_ && transitive; ++k) {
    for (const int c : chords_[k]) {
      if (!canBeTwoBlocks(passesByPreference(cycle(c), df_))) {
        transitive = false;
        break;
      }
    }
  }
  std::cout << (transitive ? "OK!\n" : "  Flow is not transitive. \n");
  std::cout << "# end of testing flow transitivity ----------\n " << std::endl;
}

void Flow::testRankReversal() const {
  std::cout << "# testing rank reversality ------------ " << "\n";
  std::vector<int> reversed;
  std::vector<double> xdiff;
  for (std::size_t e = 0; e < enum_; ++e) {
    const double d = potentialOf(X_, idxin_[e]) - potentialOf(X_, idxout_[e]);
    const double f = getdf_source()[e];
    if ((d < 0 && f > 0) || (d > 0 && f < 0)) {
      reversed.push_back(static_cast<int>(e));
      xdiff.push_back(d);
    }
  }
  if (reversed.empty()) {
    std::cout << "  Rank reversal is not present.\n";
  } else {
    std::cout << "  Rank reversal is present on arcs: {" << sjoin(reversed, ',') << "}\n";
    std::cout.width(5);
    std::cout << "arc" << " -> ";
    std::cout.width(9);
    std::cout << "Xdiff ";
    std::cout.width(15);
    std::cout << "Flow value \n";
    for (std::size_t i = 0; i < reversed.size(); ++i) {
      std::cout.width(5);
      std::cout << reversed[i] << " -> ";
      std::cout.width(8);
      std::cout << xdiff[i];
      std::cout.width(14);
      std::cout << getdf_source()[reversed[i]] << "\n";
    }
    std::cout.flush();
  }
  std::cout << "# end of testing rank reversality --------- \n" << "\n";
}

// All ordered pairs of arcs: quadratic by definition, so the inner loop only
// compares precomputed values and failures are written as found.  Each arc is
// taken in the direction its value prefers: where the value is negative, the
// value and the potential difference are both negated.
void Flow::testCOP() const {
  std::cout << "# testing COP ---------------------------\n" << "\n";
  std::vector<double> potentialDiff(enum_);
  std::vector<double> strength(enum_);
  for (std::size_t e = 0; e < enum_; ++e) {
    const double d = potentialOf(X_, idxin_[e]) - potentialOf(X_, idxout_[e]);
    const bool reversed = getdf_source()[e] < 0.0;
    potentialDiff[e] = reversed ? -d : d;
    strength[e] = reversed ? -getdf_source()[e] : getdf_source()[e];
  }
  bool failed = false;
  std::string lines;
  for (std::size_t i = 0; i < enum_; ++i) {
    for (std::size_t j = 0; j < enum_; ++j) {
      const double xdiff = potentialDiff[i] - potentialDiff[j];
      const double fdiff = strength[i] - strength[j];
      if (!(xdiff > 0 && fdiff < 0)) continue;
      if (!failed) lines += "  COP failed on the arc-pairs (i,j):\n";
      failed = true;
      lines += "    (";
      appendNumber(lines, i);
      lines += ',';
      appendNumber(lines, j);
      lines += "); Xdiff = ";
      appendNumber(lines, xdiff);
      lines += "; Fdiff = ";
      appendNumber(lines, fdiff);
      lines += '\n';
      if (lines.size() > kChunk) {
        std::cout << lines;
        lines.clear();
      }
    }
  }
  std::cout << lines;
  if (!failed) std::cout << "  COP is satisfied. \n";
  std::cout << "\n# end of testing COP ---------------------------\n" << "\n";
}

}  // namespace quorin
