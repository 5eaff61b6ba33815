#include "solve/weights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "flow.h"
#include "solve/statistics.h"

namespace quorin {

double pribroji(double a, double b) { return a + std::fabs(b); }

double calc_sum_abs(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0, pribroji);
}

void normalize_weight(std::vector<double>& values) {
  const double s = calc_sum_abs(values);
  if (!(s > 0)) return;
  for (double& v : values) v /= s;
}

std::vector<int> Flow::componentsWithPotentials() const {
  std::vector<int> solved;
  solved.reserve(compX_.size());
  for (const auto& entry : compX_) solved.push_back(entry.first);
  return solved;
}

void Flow::makeWeight() { computeWeights(); }

// Weights are base^potential normalised per component, so a potential
// difference of 1 is a weight ratio equal to the base (potentialWeights,
// statistics.h, summed in vertex order).
void Flow::computeWeights() const {
  W_.assign(nnum_, std::numeric_limits<double>::quiet_NaN());
  for (const int c : componentsWithPotentials()) {
    const auto nodes = components_.find(c);
    if (nodes == components_.end()) continue;
    const VertexSpan span{nodes->second.size(), nodes->second.data(), X_.data()};
    potentialWeights(span, base_, potentialExtremes(span, inOrder()).hi, W_.data(), inOrder());
  }
  weightsMade_ = true;
  weightViewsMade_ = false;
}

void Flow::ensureWeights() const {
  if (!weightsMade_) computeWeights();
}

const std::vector<double>& Flow::getW() const {
  ensureWeights();
  return W_;
}

// The maps by name are for callers that look weights up by name; the run
// itself reads W_.
const std::map<int, std::map<std::string, double>>& Flow::getCompW() const {
  ensureWeights();
  if (!weightViewsMade_) {
    compW_.clear();
    nameW_.clear();
    for (const int c : componentsWithPotentials()) {
      const auto nodes = components_.find(c);
      if (nodes == components_.end()) continue;
      std::map<std::string, double>& weights = compW_[c];
      for (const int v : nodes->second) {
        weights[std::string(vnames_[v])] = W_[v];
        nameW_[std::string(vnames_[v])] = W_[v];
      }
    }
    weightViewsMade_ = true;
  }
  return compW_;
}

const std::map<std::string, double>& Flow::getNameW() const {
  getCompW();
  return nameW_;
}

}  // namespace quorin
