// Standard errors of the least-squares potentials of one connected
// component.  The arcs are the observations: arc k asks that the potential of
// its head exceed that of its tail by values[k].  With m arcs and n vertices
// the residual variance is sigma^2 = RSS / (m - n + 1), undefined when the
// component is a tree (no redundant arc), and the potential of vertex i, taken
// with zero mean over the component, has the standard error
// sigma * sqrt((L^+)_ii), L^+ the pseudo-inverse of the component's Laplacian
// (every arc adds 1, parallel arcs once each).  Eigen stays out of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin {

// How the diagonal of L^+ was found.  Only `estimated` is not exact: a
// seeded stochastic estimate whose accuracy is measured and reported.
enum class StandardErrorMethod { undefined, dense, selectedInversion, estimated };

struct StandardErrorSettings {
  // Components of up to this many vertices may be inverted densely, about
  // 8 n^2 bytes and, with an optimised LAPACK, 2 s at 5,000 vertices.
  int denseLimit = 6000;
  // Components of up to this many vertices are always inverted densely:
  // below it a sparse analysis costs more than it can save.
  int smallLimit = 120;
  // The sparse factor is inverted on its own pattern (exactly) when it has
  // at most this many nonzeros (the inverse on the pattern as many again,
  // about 24 bytes each in all).
  std::size_t factorLimit = 40'000'000;
  // A dense inversion does this many times more operations per second than
  // the sparse one: the sparse one is chosen below the dense limit only when
  // it is cheaper by this measure.
  double denseSpeedup = 20.0;
  // Beyond the exact methods, the diagonal is estimated from random +-1
  // probe vectors until every standard error is within `targetAccuracy`
  // (relative, 1.96 estimated standard deviations of the estimate), or at
  // most `maxProbes` probes have been used, or the work of the products with
  // the Laplacian (its nonzeros times probe vectors, summed) has passed
  // `estimateWork`, some 20 s; the accuracy reached is reported.
  double targetAccuracy = 0.01;
  int minProbes = 16;
  int maxProbes = 1024;
  double estimateWork = 1e10;
  std::uint64_t seed = 1;
  // For tests: skip the choice and use this method.
  StandardErrorMethod force = StandardErrorMethod::undefined;
};

struct PseudoInverseDiagonal {
  std::vector<double> diagonal;  // (L^+)_ii by local vertex index; NaN where an estimate is not positive
  StandardErrorMethod method = StandardErrorMethod::dense;
  int probes = 0;         // estimated: probe vectors used
  double accuracy = 0.0;  // estimated: largest relative error of a standard error (1.96 s.d.)
};

struct StandardErrors {
  double sigma = 0.0;      // NaN when undefined (m - n + 1 = 0)
  std::vector<double> se;  // by local vertex index; NaN where undefined
  StandardErrorMethod method = StandardErrorMethod::undefined;
  int probes = 0;
  double accuracy = 0.0;
};

// Residual standard deviation: sqrt of the sum of squared residuals
// values[k] - (potentials[heads[k]] - potentials[tails[k]]) over m - n + 1.
// NaN when m - n + 1 is not positive.
double residualSigma(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                     const std::vector<double>& values, const std::vector<double>& potentials);

// The diagonal of the pseudo-inverse of the Laplacian of a connected graph on
// vertices 0..n-1 (n >= 2) with the given arcs.
PseudoInverseDiagonal pseudoInverseDiagonal(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                            const StandardErrorSettings& settings = {});

// Sigma and the standard error of every potential of the component.  The
// diagonal is not computed when sigma is undefined.
StandardErrors standardErrors(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                              const std::vector<double>& values, const std::vector<double>& potentials,
                              const StandardErrorSettings& settings = {});

}  // namespace quorin
