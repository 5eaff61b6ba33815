// Inconsistency index: the angle between a component's flow vector and the
// potential differences along the same arcs.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "flow.h"
#include "solve/statistics.h"

namespace quorin {
namespace {

// Critical values by component size, for 4 to 15 vertices.
constexpr double kIncIdx05[] = {5.32, 9.9, 12.7, 14.68, 16.13, 17.23, 18.03, 18.78, 19.3, 19.79, 20.2, 20.55};
constexpr double kIncIdx10[] = {7.65, 11.75, 14.25, 16.01, 17.3, 18.29, 19.0, 19.67, 20.13, 20.57, 20.95, 21.25};

double tableValue(const double (&table)[12], int n) { return n >= 4 && n <= 15 ? table[n - 4] : 0.0; }

}  // namespace

std::map<std::string, std::vector<double>> Flow::setComponentFlowVector(int component) const {
  const std::vector<int>& arcs = componentArcs(component);
  std::vector<double> F(arcs.size());
  std::vector<double> AX(arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    const int e = arcs[i];
    F[i] = df_[e];
    AX[i] = X_[idxin_[e]] - X_[idxout_[e]];
  }
  return {{"F", F}, {"AX", AX}};
}

// Arcs are cut into blocks of this many for the threads; the sums are
// formed per block and then in block order, the same on any number of them.
constexpr std::size_t kArcBlock = 4096;

// With `full`, the third pass of componentAngle (statistics.h) gives the
// angle to full precision: the cosine's arc cosine loses half its digits
// near 0 (a tree would read 1.2e-6 degrees, not 0).
double Flow::componentAngle(int component, bool full) const {
  const std::vector<int>& arcs = componentArcs(component);
  const ArcSpan span{arcs.size(), arcs.data(), df_.data(), idxin_.data(), idxout_.data(), X_.data()};
  const ComponentAngle angle = quorin::componentAngle(span, full, BlockReduction(kArcBlock));
  return full ? angle.full : angle.index;
}

double angleOfSums(double fx, double ff, double xx) {
  double cos = fx / (std::sqrt(ff) * std::sqrt(xx));
  // Clamp rounding above 1 but keep a NaN (all differences zero) a NaN.
  if (cos > 1.0) cos = 1.0;
  const double angle = std::acos(cos) * 180.0 / 3.141592653589793;
  return std::round(angle * 100.0) / 100.0;
}

void UnitDistances::add(double f, double fNorm, double ax, double xNorm) {
  const double u = f / fNorm;
  const double v = ax / xNorm;
  apart += (u - v) * (u - v);
  together += (u + v) * (u + v);
}

void UnitDistances::merge(const UnitDistances& other) {
  apart += other.apart;
  together += other.together;
}

double UnitDistances::angle() const {
  return 2.0 * std::atan2(std::sqrt(apart), std::sqrt(together)) * 180.0 / 3.141592653589793;
}

double Flow::setInconsistencyIndex(int component) const { return componentAngle(component, false); }

double Flow::inconsistencyAngle(int component) const { return componentAngle(component, true); }

double Flow::getIncIdx_05(int n) { return tableValue(kIncIdx05, n); }
double Flow::getIncIdx_10(int n) { return tableValue(kIncIdx10, n); }

void Flow::printInconsistency(int component, int width) const {
  const auto nodes = components_.find(component);
  const std::size_t n = nodes == components_.end() ? 0 : nodes->second.size();
  const auto index = incIdx_.find(component);
  printInconsistencyLines(index == incIdx_.end() ? 0.0 : index->second, n, width, angleUnit_);
}

void Flow::printInconsistencyLines(double inc, std::size_t n, int width, const std::string& unit) {
  std::cout.width(width);
  std::cout << "inc = " << inc << unit << "\n";
  if (n <= 3) return;
  const int size = static_cast<int>(n);
  std::cout.width(width + 9);
  std::cout << "max inc (5% quantile) = " << getIncIdx_05(size) << unit << " (Lindqvar)\n";
  std::cout.width(width + 10);
  std::cout << "max inc (10% quantile) = " << getIncIdx_10(size) << unit << " (Lindqvar)\n\n";
}

}  // namespace quorin
