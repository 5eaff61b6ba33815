// Times the diagonal of the Laplacian's pseudo-inverse, which the standard
// errors scale, on one random connected component built in memory (a random
// spanning tree plus random arcs, as make_family.py's random flows without
// their rare stragglers), and prints the method chosen, wall and CPU time.
//   usage: quorin_se_bench N M [--method auto|dense|sparse|estimate] [--grid] [--check]
//   --grid: a grid of N = SIDE x SIDE vertices instead (M is ignored);
//   --check compares with an exact method: dense up to 6,000 vertices, else
//   selected inversion.
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "solve/standard_errors.h"

namespace {

const char* methodName(quorin::StandardErrorMethod method) {
  switch (method) {
    case quorin::StandardErrorMethod::dense: return "dense";
    case quorin::StandardErrorMethod::selectedInversion: return "selected inversion";
    case quorin::StandardErrorMethod::estimated: return "estimate";
    default: return "undefined";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: quorin_se_bench N M [--method auto|dense|sparse|estimate] [--check]\n";
    return 2;
  }
  int n = std::atoi(argv[1]);
  const long m = std::atol(argv[2]);
  quorin::StandardErrorSettings settings;
  bool check = false;
  bool grid = false;
  for (int a = 3; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "--check") check = true;
    if (word == "--grid") grid = true;
    if (word == "--method" && a + 1 < argc) {
      const std::string method = argv[++a];
      if (method == "dense") settings.force = quorin::StandardErrorMethod::dense;
      if (method == "sparse") settings.force = quorin::StandardErrorMethod::selectedInversion;
      if (method == "estimate") settings.force = quorin::StandardErrorMethod::estimated;
    }
  }
  std::mt19937 rng(7);
  std::vector<int> tails;
  std::vector<int> heads;
  const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
  for (int v = 0; grid && v < side * side; ++v) {
    if (v % side + 1 < side) {
      tails.push_back(v);
      heads.push_back(v + 1);
    }
    if (v + side < side * side) {
      tails.push_back(v);
      heads.push_back(v + side);
    }
  }
  for (int v = 1; !grid && v < n; ++v) {
    tails.push_back(std::uniform_int_distribution<int>(0, v - 1)(rng));
    heads.push_back(v);
  }
  for (long k = n - 1; !grid && k < m; ++k) {
    const int h = std::uniform_int_distribution<int>(0, n - 1)(rng);
    int t = std::uniform_int_distribution<int>(0, n - 2)(rng);
    if (t >= h) ++t;
    tails.push_back(t);
    heads.push_back(h);
  }
  if (grid) n = side * side;
  const long arcs = static_cast<long>(tails.size());
  const auto wall0 = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  const quorin::PseudoInverseDiagonal got = quorin::pseudoInverseDiagonal(n, tails, heads, settings);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  std::cout << "vertices " << n << " arcs " << arcs << " method " << methodName(got.method) << " wall " << wall
            << " s cpu " << cpu << " s";
  if (got.method == quorin::StandardErrorMethod::estimated) {
    long settled = 0;
    for (const double d : got.diagonal) settled += std::isnan(d) ? 0 : 1;
    std::cout << " probes " << got.probes << " accuracy " << got.accuracy << " settled " << settled;
  }
  std::cout << "\n";
  if (check) {
    quorin::StandardErrorSettings exact;
    exact.force = n <= 6000 ? quorin::StandardErrorMethod::dense : quorin::StandardErrorMethod::selectedInversion;
    const quorin::PseudoInverseDiagonal want = quorin::pseudoInverseDiagonal(n, tails, heads, exact);
    double worst = 0.0;  // over the entries given (an estimate's unsettled ones are NaN)
    for (int i = 0; i < n; ++i)
      if (!std::isnan(got.diagonal[i]))
        worst = std::max(worst, std::abs(std::sqrt(got.diagonal[i] / want.diagonal[i]) - 1.0));
    std::cout << "largest relative gap of a standard error to an exact method " << worst << "\n";
  }
  return 0;
}
