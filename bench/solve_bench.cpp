// Times the Laplace solver alone on graph families built in memory (the same
// shapes as make_family.py), one connected component at a time, and checks
// every solution against the normal equations.
//   usage: quorin_solve_bench FAMILY SIZE... [--method auto|dense|cholesky|cg|amg]
//                             [--dense-limit N] [--multigrid-from N] [--repeat R] [--check|--check-factor]
//     random N M | grid SIDE | path N | comps K N M
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solve/laplace_solver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Arc k runs from tails[k] to heads[k], so the two lists must keep equal length. Vertices are 0 to
// n - 1, and n also counts those without an arc.
struct Arcs {
  int n = 0;
  std::vector<int> tails;
  std::vector<int> heads;
};

// Appends m arcs on the vertices first to first + n - 1; n must be at least 2. The tail is drawn
// from n - 1 values and moved past the head, which rules out loops and keeps the other vertices
// equally likely: with n = 5 and h = 2, draws 0, 1, 2, 3 become 0, 1, 3, 4. The same pair may be
// drawn more than once.
void randomArcs(std::mt19937& rng, int first, int n, long m, Arcs& arcs) {
  std::uniform_int_distribution<int> head(0, n - 1);
  std::uniform_int_distribution<int> tail(0, n - 2);
  for (long k = 0; k < m; ++k) {
    const int h = head(rng);
    int t = tail(rng);
    if (t >= h) ++t;
    arcs.heads.push_back(first + h);
    arcs.tails.push_back(first + t);
  }
}

// The fixed seed makes every run with the same sizes build the same graph, so timings of different
// methods can be compared. A wrong number of sizes or an unknown name ends the process with status
// 2.
Arcs family(const std::string& name, const std::vector<long>& sizes) {
  std::mt19937 rng(7);
  Arcs arcs;
  auto need = [&](std::size_t count) {
    if (sizes.size() != count) {
      std::cerr << name << " takes " << count << " sizes\n";
      std::exit(2);
    }
  };
  if (name == "random") {
    need(2);
    arcs.n = static_cast<int>(sizes[0]);
    randomArcs(rng, 0, arcs.n, sizes[1], arcs);
  } else if (name == "grid") {
    need(1);
    const int side = static_cast<int>(sizes[0]);
    arcs.n = side * side;
    // Each vertex is joined to its right and lower neighbour where one exists, so no edge is made
    // twice: side 3 gives 9 vertices and 12 arcs. The comma operator keeps both pushes under the
    // one if.
    for (int r = 0; r < side; ++r) {
      for (int c = 0; c < side; ++c) {
        const int v = r * side + c;
        if (c + 1 < side) arcs.heads.push_back(v + 1), arcs.tails.push_back(v);
        if (r + 1 < side) arcs.heads.push_back(v + side), arcs.tails.push_back(v);
      }
    }
  } else if (name == "path") {
    need(1);
    arcs.n = static_cast<int>(sizes[0]);
    for (int v = 0; v + 1 < arcs.n; ++v) arcs.heads.push_back(v + 1), arcs.tails.push_back(v);
  } else if (name == "comps") {
    need(3);
    const int size = static_cast<int>(sizes[1]);
    arcs.n = static_cast<int>(sizes[0]) * size;
    // Block c owns the vertices from c * size up to the next block, so no arc joins two blocks.
    // Random arcs may leave a block itself unconnected, so components() can return more than K
    // parts.
    for (int c = 0; c < sizes[0]; ++c) randomArcs(rng, c * size, size, sizes[2], arcs);
  } else {
    std::cerr << "unknown family " << name << "\n";
    std::exit(2);
  }
  return arcs;
}

// Follows parents to the root and points each visited vertex at its grandparent on the way, which
// shortens later searches. With the chain 3, 2, 1, 0, a search from 3 sets parent[3] to 1, steps
// to 1 and then to the root 0.
int findRoot(std::vector<int>& parent, int v) {
  while (parent[v] != v) v = parent[v] = parent[parent[v]];
  return v;
}

// Splits the arcs into connected components with local vertex indices in
// ascending vertex order, as the flow numbers them.
std::vector<Arcs> components(const Arcs& all) {
  std::vector<int> parent(all.n);
  std::iota(parent.begin(), parent.end(), 0);
  // Hangs the tail's root under the head's root. If both ends already share a root, it is merely
  // set to itself again.
  for (std::size_t k = 0; k < all.tails.size(); ++k)
    parent[findRoot(parent, all.tails[k])] = findRoot(parent, all.heads[k]);
  std::vector<int> comp(all.n, -1);
  std::vector<int> local(all.n);
  std::vector<int> size;
  std::vector<char> touched(all.n, 0);
  // Vertices without an arc stay unmarked and are left out of every part, so they are neither
  // solved nor counted as components.
  for (std::size_t k = 0; k < all.tails.size(); ++k) touched[all.tails[k]] = touched[all.heads[k]] = 1;
  std::vector<int> rootComp(all.n, -1);
  for (int v = 0; v < all.n; ++v) {
    if (!touched[v]) continue;
    // The reference lets the new number be stored in rootComp for the later vertices of the same
    // root. With arcs 0-3 and 1-4 and a bare vertex 2, component 0 is {0, 3} and component 1 is
    // {1, 4}; vertex 3 gets local index 1.
    int& c = rootComp[findRoot(parent, v)];
    if (c < 0) c = static_cast<int>(size.size()), size.push_back(0);
    comp[v] = c;
    local[v] = size[c]++;
  }
  std::vector<Arcs> parts(size.size());
  for (std::size_t c = 0; c < size.size(); ++c) parts[c].n = size[c];
  for (std::size_t k = 0; k < all.tails.size(); ++k) {
    // Both ends of an arc lie in the same component, so looking up the tail is enough.
    Arcs& part = parts[comp[all.tails[k]]];
    part.tails.push_back(local[all.tails[k]]);
    part.heads.push_back(local[all.heads[k]]);
  }
  return parts;
}

// Flow values of hidden potentials plus noise, as make_family.py draws them.
std::vector<double> flowValues(const Arcs& arcs, std::mt19937& rng) {
  std::uniform_real_distribution<double> hidden(-5.0, 5.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  std::vector<double> x(arcs.n);
  for (double& value : x) value = hidden(rng);
  std::vector<double> values;
  for (std::size_t k = 0; k < arcs.tails.size(); ++k)
    values.push_back(x[arcs.heads[k]] - x[arcs.tails[k]] + noise(rng));
  return values;
}

// |b - L x| / |b| for the full Laplacian, b the flow into each vertex minus
// the flow out of it.
double residual(const Arcs& arcs, const std::vector<double>& values, const std::vector<double>& x) {
  // Only differences of x are used, so adding a constant to all potentials leaves the result
  // unchanged. For one arc from 0 to 1 with value 3 and x = (0, 2), b is (-3, 3) and r is (-1, 1),
  // giving 1/3.
  std::vector<double> b(arcs.n, 0.0);
  std::vector<double> r(arcs.n, 0.0);
  for (std::size_t k = 0; k < arcs.tails.size(); ++k) {
    const double d = x[arcs.heads[k]] - x[arcs.tails[k]];
    b[arcs.heads[k]] += values[k];
    b[arcs.tails[k]] -= values[k];
    r[arcs.heads[k]] += values[k] - d;
    r[arcs.tails[k]] -= values[k] - d;
  }
  double rr = 0.0, bb = 0.0;
  for (std::size_t v = 0; v < r.size(); ++v) rr += r[v] * r[v], bb += b[v] * b[v];
  // When b is zero there is nothing to scale by, and the absolute residual is returned instead.
  return bb > 0.0 ? std::sqrt(rr / bb) : std::sqrt(rr);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::cerr << "usage: quorin_solve_bench FAMILY SIZE... [--method auto|dense|cholesky|cg|amg] [--dense-limit N] [--multigrid-from N] [--repeat R] [--check|--check-factor]\n";
    return 2;
  }
  std::vector<long> sizes;
  quorin::LaplaceSettings settings;
  bool dense = false;
  int repeat = 1;  // solves of every component, for timing small ones
  bool check = false;  // also solve by factorisation and by iteration, and compare
  bool checkIteration = true;  // --check-factor: by factorisation only (grids crawl)
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value is recognised only if another word follows. Otherwise it falls
    // through to the last branch like any unknown word, is read by atol as a size and counts
    // towards the number family() checks.
    if (arg == "--method" && i + 1 < argc) {
      const std::string method = argv[++i];
      // Dense is a separate function here rather than a forced setting, so this flag overrides
      // settings.forced wherever a component is solved. The word auto leaves settings.forced as it
      // was.
      dense = method == "dense";
      if (method == "cholesky") settings.forced = quorin::LaplaceMethod::cholesky;
      if (method == "cg") settings.forced = quorin::LaplaceMethod::conjugateGradient;
      if (method == "amg") settings.forced = quorin::LaplaceMethod::multigrid;
    } else if (arg == "--multigrid-from" && i + 1 < argc) {
      settings.multigridMinVertices = std::atoi(argv[++i]);
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--check-factor") {
      check = true;
      checkIteration = false;
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else if (arg == "--dense-limit" && i + 1 < argc) {
      settings.denseLimit = std::atoi(argv[++i]);
    } else {
      sizes.push_back(std::atol(argv[i]));
    }
  }
  const std::vector<Arcs> parts = components(family(argv[1], sizes));
  // The generator runs on from one component to the next, so the values depend on the order of the
  // parts but not on the method chosen.
  std::mt19937 rng(11);
  std::vector<std::vector<double>> values;
  for (const Arcs& part : parts) values.push_back(flowValues(part, rng));

  // The graph and its values are ready before the clocks start, so only the solves and the storing
  // of their results are timed.
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  std::vector<std::vector<double>> solutions;
  solutions.reserve(parts.size());
  std::vector<quorin::LaplaceOutcome> outcomes(parts.size());
  // These extra passes drop their solutions; the loop after them makes the last pass and keeps its
  // results. With --repeat 3 this runs twice, and the seconds printed cover all three passes
  // without being divided. A repeat below 1 still solves once.
  for (int r = 1; r < repeat; ++r) {
    for (std::size_t c = 0; c < parts.size(); ++c) {
      const Arcs& p = parts[c];
      if (dense) quorin::solveLaplacianDense(p.n, p.tails, p.heads, values[c]);
      else quorin::solveLaplacian(p.n, p.tails, p.heads, values[c], settings, &outcomes[c]);
    }
  }
  for (std::size_t c = 0; c < parts.size(); ++c) {
    const Arcs& p = parts[c];
    solutions.push_back(dense ? quorin::solveLaplacianDense(p.n, p.tails, p.heads, values[c])
                              : quorin::solveLaplacian(p.n, p.tails, p.heads, values[c], settings, &outcomes[c]));
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  // std::clock adds up the processor time of all threads, so a figure above the wall time shows
  // that the solver ran in parallel.
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  double worst = 0.0;
  for (std::size_t c = 0; c < parts.size(); ++c) worst = std::max(worst, residual(parts[c], values[c], solutions[c]));
  const auto largest = std::max_element(parts.begin(), parts.end(),
                                        [](const Arcs& a, const Arcs& b) { return a.n < b.n; }) - parts.begin();
  if (check) {
    // Largest gap between the two sparse methods and the solution timed,
    // relative to the largest potential of the component.
    double gap = 0.0;
    // These solves come after the clocks were read, so checking does not change the times
    // reported.
    for (std::size_t c = 0; c < parts.size(); ++c) {
      const Arcs& p = parts[c];
      for (const bool cholesky : {true, false}) {
        if (!cholesky && !checkIteration) continue;
        quorin::LaplaceSettings forced;
        forced.forced = cholesky ? quorin::LaplaceMethod::cholesky : quorin::LaplaceMethod::conjugateGradient;
        const std::vector<double> other = quorin::solveLaplacian(p.n, p.tails, p.heads, values[c], forced);
        // The tiny starting scale prevents 0 / 0 when every potential of a component is zero.
        double diff = 0.0, scale = 1e-300;
        for (int v = 0; v < p.n; ++v) {
          // Entries are compared directly, with no constant shift removed, so the gap is
          // meaningful only while the methods fix the free constant of the potentials in the same
          // way.
          diff = std::max(diff, std::fabs(other[v] - solutions[c][v]));
          scale = std::max(scale, std::fabs(solutions[c][v]));
        }
        gap = std::max(gap, diff / scale);
      }
    }
    std::cout << "  largest relative gap to the factorisation" << (checkIteration ? " and the iteration: " : ": ")
              << gap << "\n";
  }
  // The dense solver is given no outcome to fill, so the method name comes from the flag, and the
  // iteration and nonzero counts are then just the initial ones.
  const quorin::LaplaceOutcome& big = outcomes[largest];
  std::cout << argv[1] << ": " << parts.size() << " components, largest " << parts[largest].n << " vertices / "
            << parts[largest].tails.size() << " arcs, method " << (dense ? "dense" : quorin::methodName(big.method))
            << ", iterations " << big.iterations << ", factor nonzeros " << big.factorNonzeros
            << "\n  solve seconds " << elapsed.count() << " (cpu " << cpu << ")" << ", worst relative residual " << worst << "\n";
  return 0;
}
