// Tree-based cycle method: correct the flow so that every basic cycle has
// zero gain with the least change, then integrate it along the spanning tree.
#include <algorithm>
#include <iterator>

#include <Eigen/Dense>

#include "flow.h"

namespace quorin {
namespace {

// Signed overlap of two arc-sorted cycles: +1 per shared arc passed the same
// way, -1 per shared arc passed oppositely.
double overlap(const Cycle& a, const Cycle& b) {
  double total = 0.0;
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (i->first < j->first) {
      ++i;
    } else if (j->first < i->first) {
      ++j;
    } else {
      total += i->second == j->second ? 1.0 : -1.0;
      ++i;
      ++j;
    }
  }
  return total;
}

}  // namespace

void Flow::solve_cycle(int component) {
  std::vector<int> chords = chords_[component];
  std::sort(chords.begin(), chords.end());
  const auto m = static_cast<Eigen::Index>(chords.size());
  std::vector<Cycle> cycles;
  std::vector<Cycle> sorted;
  for (const int c : chords) {
    cycles.push_back(cycle(c));
    sorted.push_back(cycles.back());
    sort_cycle(sorted.back());
  }
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(m, m);
  Eigen::VectorXd g = Eigen::VectorXd::Zero(m);
  for (Eigen::Index i = 0; i < m; ++i) {
    const auto si = static_cast<std::size_t>(i);
    g(i) = flowGainAlongCycle(chords[si], 0.0, false);
    M(i, i) = static_cast<double>(cycles[si].size());
    for (Eigen::Index j = i + 1; j < m; ++j) {
      M(i, j) = overlap(sorted[si], sorted[static_cast<std::size_t>(j)]);
      M(j, i) = M(i, j);
    }
  }
  if (m > 0) {
    keepSourceValues();
    const Eigen::VectorXd y = Eigen::LDLT<Eigen::MatrixXd>(M).solve(-g);
    for (Eigen::Index i = 0; i < m; ++i) {
      for (const auto& [e, along] : cycles[static_cast<std::size_t>(i)]) {
        df_[e] += along ? y(i) : -y(i);
      }
    }
  }

  const Tree& tree = *forest_.at(component);
  const int r = tree.nodes_.front();
  std::map<int, double> X{{r, 0.0}};
  std::map<int, bool> visited;
  for (const int v : tree.nodes_) visited[v] = false;
  tree.makeX(r, df_, X, visited);
  normalizePotential(X);
  std::map<std::string, double> potentials;
  if (X_.size() < nnum_) X_.resize(nnum_, 0.0);
  for (const auto& [v, x] : X) {
    potentials[std::string(idxToName_[v])] = x;
    X_[v] = x;
  }
  compX_[component] = std::move(potentials);
}

}  // namespace quorin
