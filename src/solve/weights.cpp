#include "solve/weights.h"

#include <cmath>
#include <numeric>

#include "flow.h"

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

// Weights are base^potential normalised per component, so a potential
// difference of 1 is a weight ratio equal to the base.
void Flow::makeWeight() {
  const double b = base_;
  for (const auto& [c, potentials] : getCompX()) {
    std::map<std::string, double> weights;
    double s = 0.0;
    for (const auto& [name, x] : potentials) {
      const double w = std::pow(b, x);
      s += w;
      weights[name] = w;
    }
    for (auto& entry : weights) entry.second /= s;
    compW_[c] = std::move(weights);
  }
  for (const auto& [c, weights] : compW_) {
    for (const auto& [name, w] : weights) {
      const auto idx = nameToIdx_.find(name);
      if (idx != nameToIdx_.end()) W_[idx->second] = w;
      nameW_[name] = w;
    }
  }
}

}  // namespace quorin
