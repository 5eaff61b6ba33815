// Per-component potentials: closed form on complete graphs, otherwise the
// graph-Laplacian equation (or the tree-based cycle method on request).
#include <algorithm>
#include <cmath>
#include <iostream>

#include "flow.h"
#include "parallel.h"
#include "progress.h"
#include "solve/laplace_solver.h"
#include "solve/laplace_system.h"
#include "solve/statistics.h"

namespace quorin {
namespace {

LaplaceSystem& systemOf(std::shared_ptr<LaplaceSystem>& system) {
  if (!system) system = std::make_shared<LaplaceSystem>();
  return *system;
}

// The potentials are linear in the flow.  A flow whose largest magnitude is
// far from 1 is solved divided by a power of two near that magnitude, and
// the potentials are multiplied back: otherwise the solvers' sums, norms and
// residuals overflow (values near 1e155) or underflow (near 1e-200).  A
// power of two divides and multiplies exactly, so the potentials are those
// of the unscaled flow; the flow itself is restored from a copy (a value far
// below the largest may round when divided), and a flow of ordinary size is
// solved unscaled, without one.
class FlowScaling {
 public:
  FlowScaling(std::vector<double>& flow, std::vector<double>& flowDiff, const Edgelist& arcs)
      : flow_(flow), flowDiff_(flowDiff) {
    const double scale = solveScale(largestValue(ArcSpan{flow.size(), nullptr, flow.data()}, inOrder()));
    if (scale == 1.0) return;
    scale_ = scale;
    savedFlow_ = flow_;
    savedDiff_ = flowDiff_;
    for (double& value : flow_) value /= scale_;
    // Differences that overflowed when they were summed are summed again.
    bool finite = true;
    for (double& value : flowDiff_) finite = std::isfinite(value /= scale_) && finite;
    if (finite) return;
    std::fill(flowDiff_.begin(), flowDiff_.end(), 0.0);
    for (std::size_t e = 0; e < arcs.getEnum(); ++e) {
      flowDiff_[arcs.head(static_cast<int>(e))] += flow_[e];
      flowDiff_[arcs.tail(static_cast<int>(e))] -= flow_[e];
    }
  }
  ~FlowScaling() {
    if (scale_ == 1.0) return;
    flow_ = std::move(savedFlow_);
    flowDiff_ = std::move(savedDiff_);
  }
  FlowScaling(const FlowScaling&) = delete;
  FlowScaling& operator=(const FlowScaling&) = delete;

  // Multiplies solved potentials back to the flow's own size.
  void restore(std::vector<double>& potentials,
               std::map<int, std::map<std::string, double>>& named) const {
    if (scale_ == 1.0) return;
    for (double& x : potentials) x *= scale_;
    for (auto& entry : named)
      for (auto& [name, x] : entry.second) x *= scale_;
  }

 private:
  std::vector<double>& flow_;
  std::vector<double>& flowDiff_;
  std::vector<double> savedFlow_;
  std::vector<double> savedDiff_;
  double scale_ = 1.0;
};

// Only iterative methods have a residual worth reporting: the direct ones
// solve to rounding.
SolverFacts factsOf(const LaplaceOutcome& outcome) {
  SolverFacts facts{methodName(outcome.method), std::nullopt, outcome.iterations};
  if (outcome.method == LaplaceMethod::conjugateGradient || outcome.method == LaplaceMethod::multigrid ||
      outcome.method == LaplaceMethod::external)
    facts.residual = outcome.residual;
  facts.status = outcome.status;
  facts.message = outcome.message;
  return facts;
}

}  // namespace

void Flow::setLaplaceSettings(const LaplaceSettings& settings) {
  laplaceSettings_ = std::make_shared<const LaplaceSettings>(settings);
}

bool Flow::allConverged() const {
  for (const auto& entry : solverFacts_)
    if (entry.second.status != SolveStatus::converged) return false;
  return true;
}

const SolverFacts& Flow::solverFacts(int component) const {
  static const SolverFacts none;
  const auto found = solverFacts_.find(component);
  return found == solverFacts_.end() ? none : found->second;
}

const LaplaceSystem& Flow::getLaplaceSystem() const {
  static const LaplaceSystem empty;
  return laplace_ ? *laplace_ : empty;
}

void Flow::solve(bool useLaplace) {
  if (!status_["topology"]) endRun(std::cout, "No topology ... \n");
  if (X_.size() < nnum_) X_.resize(nnum_, 0.0);
  solverFacts_.clear();
  FlowScaling scaling(df_, flowDiff_, *this);
  solveComponents(useLaplace);
  scaling.restore(X_, compX_);
  weightsMade_ = false;  // weights follow the new potentials, made on request
}

void Flow::releaseSolverScratch() {
  std::vector<std::size_t>().swap(incidenceStart_);
  std::vector<IncidentArc>().swap(incidence_);
  std::vector<int>().swap(solvePosition_);
}

// Isolated components are announced in order before any is solved (solving
// prints nothing).  The others are solved side by side on the threads where
// solvableAside allows, each into its own working storage, the rest one by
// one; the maps by component are then filled in component order, and the
// working storage left as the last components solved one by one would
// leave it.
void Flow::solveComponents(bool useLaplace) {
  if (!useLaplace) {
    for (int c = 1; c <= ncomp_; ++c) {
      const std::vector<int>& nodes = components_[c];
      if (nodes.size() == 1) {
        std::cout << " Component_" << c << " is isolated: {" << sjoin(nodes, ',') << "}\n";
        continue;
      }
      if (isComplete(c)) {
        solve_complete(c);
        solverFacts_[c] = SolverFacts{"complete", std::nullopt, 0};
      } else {
        solve_cycle(c);
        solverFacts_[c] = SolverFacts{"cycle", std::nullopt, 0};
      }
    }
    return;
  }
  if (incidenceStart_.size() != nnum_ + 1) setIncidence();
  if (solvePosition_.size() != nnum_) solvePosition_.assign(nnum_, -1);
  std::vector<int> aside;
  std::vector<int> alone;
  for (int c = 1; c <= ncomp_; ++c) {
    const std::vector<int>& nodes = components_[c];
    if (nodes.size() == 1) {
      std::cout << " Component_" << c << " is isolated: {" << sjoin(nodes, ',') << "}\n";
      progress::advance(1);
      continue;
    }
    compX_[c].clear();
    (solvableAside(c) ? aside : alone).push_back(c);
  }
  struct Solved {
    bool done = false;
    bool dense = false;  // solved by the dense method, whose working storage the flow keeps
    SolverFacts facts;
    double inc = 0.0;
  };
  std::vector<Solved> solved(static_cast<std::size_t>(ncomp_) + 1);
  auto solveOne = [&](int c) {
    LaplaceSystem system;
    Solved& out = solved[static_cast<std::size_t>(c)];
    if (isComplete(c)) {
      out.facts = solveCompleteInto(c, system);
    } else {
      const LaplaceOutcome outcome = solveLaplaceInto(c, system);
      out.facts = factsOf(outcome);
      out.dense = outcome.method == LaplaceMethod::dense;
    }
    out.inc = setInconsistencyIndex(c);
    out.done = true;
    progress::advance(components_.find(c)->second.size());
  };
  forEachBlock(aside.size(), 1, [&](std::size_t i, std::size_t, std::size_t) { solveOne(aside[i]); });
  for (const int c : alone) solveOne(c);
  int lastSolved = 0;
  int lastDense = 0;
  for (int c = 1; c <= ncomp_; ++c) {
    const Solved& out = solved[static_cast<std::size_t>(c)];
    if (!out.done) continue;
    // Written here, in component order, whichever thread solved it.
    std::cerr << verdictLine(c + componentShift_, out.facts);
    solverFacts_[c] = out.facts;
    incIdx_[c] = out.inc;
    lastSolved = c;
    if (out.dense) lastDense = c;
  }
  if (lastSolved != 0) makeFlowDiffEigen(lastSolved);
  if (lastDense != 0) makeLaplaceMatrix(lastDense);
}

bool Flow::solvableAside(int component) const {
  static const LaplaceSettings defaults;
  const LaplaceSettings& settings = laplaceSettings_ ? *laplaceSettings_ : defaults;
  if (settings.external || settings.forced == LaplaceMethod::multigrid) return false;
  const auto nodes = components_.find(component);
  const auto n = static_cast<double>(nodes == components_.end() ? 0 : nodes->second.size());
  // A factor holds at most n (n - 1) / 2 entries below its diagonal: within
  // the limit, the solver never falls back to multigrid.
  return n < settings.multigridMinVertices && n * (n - 1.0) / 2.0 <= static_cast<double>(settings.factorLimit);
}

// Names are attached only here, for the components whose view is asked for.
const std::map<int, std::map<std::string, double>>& Flow::getCompX() const {
  for (auto& [c, potentials] : compX_) {
    if (!potentials.empty()) continue;
    const auto nodes = components_.find(c);
    if (nodes == components_.end()) continue;
    for (const int v : nodes->second) potentials.emplace(idxToName_.at(v), X_[v]);
  }
  return compX_;
}

// Only an aggregated list has at most one arc per vertex pair, so only then
// does the arc count prove completeness.
bool Flow::isComplete(int component) const {
  if (aggmethod_ != "sum" && aggmethod_ != "average") return false;
  const auto nodes = components_.find(component);
  const long long n = nodes == components_.end() ? 0 : static_cast<long long>(nodes->second.size());
  const auto m = static_cast<long long>(componentArcs(component).size());
  return 2 * m == n * (n - 1);
}

void Flow::solve_complete(int component) {
  solveCompleteInto(component, systemOf(laplace_));
  compX_[component].clear();
  incIdx_[component] = setInconsistencyIndex(component);
}

SolverFacts Flow::solveCompleteInto(int component, LaplaceSystem& system) {
  const std::vector<int>& nodes = components_.at(component);
  const double n = static_cast<double>(nodes.size());
  for (const int v : nodes) X_[v] = flowDiff_[v] / n;
  fillFlowDiff(component, system);
  return SolverFacts{"complete", std::nullopt, 0};
}

void Flow::makeFlowDiffEigen(int component) { fillFlowDiff(component, systemOf(laplace_)); }

void Flow::fillFlowDiff(int component, LaplaceSystem& system) const {
  const std::vector<int>& nodes = components_.at(component);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(nodes.size()));
  for (const int v : nodes) rhs(localIdx_[v]) = flowDiff_[v];
  system.rhs = std::move(rhs);
}

void Flow::solve_laplace(int component) {
  if (incidenceStart_.size() != nnum_ + 1) setIncidence();
  if (solvePosition_.size() != nnum_) solvePosition_.assign(nnum_, -1);
  solverFacts_[component] = factsOf(solveLaplaceInto(component, systemOf(laplace_)));
  std::cerr << verdictLine(component + componentShift_, solverFacts_[component]);
  compX_[component].clear();
  incIdx_[component] = setInconsistencyIndex(component);
}

// Small components keep the dense reference method and its working storage;
// larger ones go to the sparse solver, which never forms an n x n matrix.
// The incidence lists and the solver's scratch must be in place.
LaplaceOutcome Flow::solveLaplaceInto(int component, LaplaceSystem& system) {
  const std::vector<int>& nodes = components_.at(component);
  fillFlowDiff(component, system);
  static const LaplaceSettings defaults;
  const LaplaceSettings& settings = laplaceSettings_ ? *laplaceSettings_ : defaults;
  std::vector<double> x;
  LaplaceOutcome outcome;
  if (static_cast<int>(nodes.size()) <= settings.denseLimit) {
    fillLaplaceMatrix(component, system);
    const Eigen::VectorXd solution = solveDenseLaplace(system.matrix, system.rhs);
    x.assign(solution.data(), solution.data() + solution.size());
  } else {
    const IncidenceView graph{incidenceStart_.data(), incidence_.data(), idxout_.data(), idxin_.data(),
                              df_.data()};
    x = solveComponentLaplacian(graph, nodes, componentArcs(component), solvePosition_, settings,
                                &outcome);
  }
  for (std::size_t k = 0; k < x.size(); ++k) X_[nodes[k]] = x[k];
  return outcome;
}

// Unit weights: every arc adds 1 whatever its flow, parallel arcs count twice.
void Flow::makeLaplaceMatrix(int component) { fillLaplaceMatrix(component, systemOf(laplace_)); }

void Flow::fillLaplaceMatrix(int component, LaplaceSystem& system) const {
  const auto n = static_cast<Eigen::Index>(components_.at(component).size());
  Eigen::MatrixXd& L = system.matrix;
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
  const Eigen::VectorXd x = solveDenseLaplace(system.matrix, system.rhs);
  return std::vector<double>(x.data(), x.data() + x.size());
}

void Flow::normalizePotentialEigen(std::vector<double>& x) {
  shiftToZeroMean(Eigen::Map<Eigen::VectorXd>(x.data(), static_cast<Eigen::Index>(x.size())));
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
