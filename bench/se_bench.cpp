// Times the diagonal of the Laplacian's pseudo-inverse, which the standard
// errors scale, on one random connected component built in memory (a random
// spanning tree plus random arcs, as make_family.py's random flows without
// their rare stragglers), and prints the method chosen, wall and CPU time.
//   usage: quorin_se_bench N M [--method auto|dense|sparse|estimate] [--check]
//   --check compares with the dense method (small N only).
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
  const int n = std::atoi(argv[1]);
  const long m = std::atol(argv[2]);
  quorin::StandardErrorSettings settings;
  bool check = false;
  for (int a = 3; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "--check") check = true;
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
  for (int v = 1; v < n; ++v) {
    tails.push_back(std::uniform_int_distribution<int>(0, v - 1)(rng));
    heads.push_back(v);
  }
  for (long k = n - 1; k < m; ++k) {
    const int h = std::uniform_int_distribution<int>(0, n - 1)(rng);
    int t = std::uniform_int_distribution<int>(0, n - 2)(rng);
    if (t >= h) ++t;
    tails.push_back(t);
    heads.push_back(h);
  }
  const auto wall0 = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  const quorin::PseudoInverseDiagonal got = quorin::pseudoInverseDiagonal(n, tails, heads, settings);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  std::cout << "vertices " << n << " arcs " << m << " method " << methodName(got.method) << " wall " << wall
            << " s cpu " << cpu << " s";
  if (got.method == quorin::StandardErrorMethod::estimated)
    std::cout << " probes " << got.probes << " accuracy " << got.accuracy;
  std::cout << "\n";
  if (check) {
    quorin::StandardErrorSettings dense;
    dense.force = quorin::StandardErrorMethod::dense;
    const quorin::PseudoInverseDiagonal want = quorin::pseudoInverseDiagonal(n, tails, heads, dense);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      worst = std::max(worst, std::abs(std::sqrt(got.diagonal[i] / want.diagonal[i]) - 1.0));
    std::cout << "largest relative gap of a standard error to the dense method " << worst << "\n";
  }
  return 0;
}
