// Per-component potentials: closed form on complete graphs, otherwise the
// graph-Laplacian equation (or the tree-based cycle method on request).
#include <iostream>

#include "flow.h"
#include "solve/laplace_system.h"

namespace quorin {
namespace {

LaplaceSystem& systemOf(std::shared_ptr<LaplaceSystem>& system) {
  if (!system) system = std::make_shared<LaplaceSystem>();
  return *system;
}

}  // namespace

const LaplaceSystem& Flow::getLaplaceSystem() const {
  static const LaplaceSystem empty;
  return laplace_ ? *laplace_ : empty;
}

void Flow::solve(bool useLaplace) {
  if (!status_["topology"]) endRun(std::cout, "No topology ... \n");
  if (X_.size() < nnum_) X_.resize(nnum_, 0.0);
  for (int c = 1; c <= ncomp_; ++c) {
    const std::vector<int>& nodes = components_[c];
    if (nodes.size() == 1) {
      std::cout << " Component_" << c << " is isolated: {" << sjoin(nodes, ',') << "}\n";
      continue;
    }
    if (isComplete(c)) {
      solve_complete(c);
    } else if (useLaplace) {
      solve_laplace(c);
    } else {
      solve_cycle(c);
    }
  }
  for (const auto& [c, potentials] : compX_) {
    for (const auto& [name, x] : potentials) {
      const auto idx = nameToIdx_.find(name);
      if (idx != nameToIdx_.end()) X_[idx->second] = x;
    }
  }
  makeWeight();
}

// Only an aggregated list has at most one arc per vertex pair, so only then
// does the arc count prove completeness.
bool Flow::isComplete(int component) const {
  if (aggmethod_ != "sum" && aggmethod_ != "average") return false;
  const auto nodes = components_.find(component);
  const auto chords = chords_.find(component);
  const long long n = nodes == components_.end() ? 0 : static_cast<long long>(nodes->second.size());
  const long long k = chords == chords_.end() ? 0 : static_cast<long long>(chords->second.size());
  return 2 * (n - 1 + k) == n * (n - 1);
}

void Flow::solve_complete(int component) {
  const std::vector<int>& nodes = components_[component];
  const double n = static_cast<double>(nodes.size());
  std::map<std::string, double> potentials;
  for (const int v : nodes) {
    const double x = flowDiff_[v] / n;
    potentials[idxToName_[v]] = x;
    X_[v] = x;
  }
  compX_[component] = std::move(potentials);
  makeFlowDiffEigen(component);
  incIdx_[component] = setInconsistencyIndex(component);
}

void Flow::makeFlowDiffEigen(int component) {
  const std::vector<int>& nodes = components_[component];
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(nodes.size()));
  for (const int v : nodes) rhs(localIdx_[v]) = flowDiff_[v];
  systemOf(laplace_).rhs = std::move(rhs);
}

void Flow::solve_laplace(int component) {
  const std::vector<int>& nodes = components_[component];
  makeFlowDiffEigen(component);
  makeLaplaceMatrix(component);
  const std::vector<double> x = solveLaplaceEq();
  std::map<std::string, double> potentials;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const int v = nodes[k];
    potentials[idxToName_[v]] = x[k];
    X_[v] = x[k];
  }
  compX_[component] = std::move(potentials);
  incIdx_[component] = setInconsistencyIndex(component);
}

// Unit weights: every arc adds 1 whatever its flow, parallel arcs count twice.
void Flow::makeLaplaceMatrix(int component) {
  const auto n = static_cast<Eigen::Index>(components_[component].size());
  Eigen::MatrixXd& L = systemOf(laplace_).matrix;
  L.setZero(n, n);
  for (const int e : componentArcs(component)) {
    const int li = localIdx_[idxout_[e]];
    const int lj = localIdx_[idxin_[e]];
    L(li, lj) -= 1.0;
    L(lj, li) -= 1.0;
    L(li, li) += 1.0;
    L(lj, lj) += 1.0;
  }
}

// The Laplacian of a component is singular (constants span its null space);
// LDLT with symmetric pivoting solves it up to a constant, which the shift to
// zero mean removes.
std::vector<double> Flow::solveLaplaceEq() const {
  const LaplaceSystem& system = getLaplaceSystem();
  const Eigen::LDLT<Eigen::MatrixXd> ldlt(system.matrix);
  const Eigen::VectorXd solution = ldlt.solve(system.rhs);
  std::vector<double> x(solution.data(), solution.data() + solution.size());
  normalizePotentialEigen(x);
  return x;
}

void Flow::normalizePotentialEigen(std::vector<double>& x) {
  if (x.empty()) return;
  Eigen::Map<Eigen::VectorXd> v(x.data(), static_cast<Eigen::Index>(x.size()));
  const double mean = v.sum() / static_cast<double>(x.size());
  v.array() -= mean;
}

void Flow::normalizePotential(std::map<int, double>& x) {
  if (x.empty()) return;
  double sum = 0.0;
  for (const auto& entry : x) sum += entry.second;
  const double mean = sum / static_cast<double>(x.size());
  for (auto& entry : x) entry.second -= mean;
}

std::map<int, double> Flow::eigenVector2map(const std::vector<double>& x) {
  std::map<int, double> values;
  for (std::size_t i = 0; i < x.size(); ++i) values[static_cast<int>(i)] = x[i];
  return values;
}

}  // namespace quorin
