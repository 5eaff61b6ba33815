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

#include "solve/reduction.h"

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
  // The sparse factor is inverted on its own pattern (exactly) when it fits:
  // CHOLMOD's supernodal factor, inverted in place, when it holds at most
  // this many values (8 bytes each; about 2.4 GB at the limit)...
  double supernodalLimit = 3e8;
  // ...and without CHOLMOD, Eigen's simplicial one when it has at most this
  // many nonzeros (the inverse on the pattern as many again, about 24 bytes
  // each in all).
  std::size_t factorLimit = 40'000'000;
  // A dense inversion does this many times more operations per second than
  // Eigen's simplicial one: that is chosen below the dense limit only when
  // it is cheaper by this measure.  (The supernodal one runs on dense blocks
  // as fast as a dense inversion and is weighed by its flops alone.)
  double denseSpeedup = 20.0;
  // Beyond the exact methods, the diagonal is estimated from random +-1
  // probe vectors until every standard error is within `targetAccuracy`
  // (relative, 1.96 estimated standard deviations of the estimate), or at
  // most `maxProbes` probes have been used, or the work of the products with
  // the Laplacian (its nonzeros times probe vectors, summed) reaches
  // `estimateWork`, or the estimate has taken `estimateSeconds` of CPU time:
  // caps that hold inside the probes' solves, over the minimum of probes
  // too.  The work cap binds first on grids (about 17 s of CPU on the
  // development machine) and keeps such results reproducible; on graphs
  // whose products cost more per nonzero (scattered, sparse ones) the time
  // cap does.  The accuracy of the standard errors given is reported;
  // entries that have not settled give none.
  double targetAccuracy = 0.01;
  int minProbes = 16;
  int maxProbes = 1024;
  double estimateWork = 1e10;
  double estimateSeconds = 20.0;
  std::uint64_t seed = 1;
  // Each probe's solve stops when its residual is below this fraction of
  // its right-hand side.
  double probeTolerance = 1e-10;
  // For tests: skip the choice and use this method; with `supernodal`
  // false, Eigen's simplicial factor even where CHOLMOD is present.
  StandardErrorMethod force = StandardErrorMethod::undefined;
  bool supernodal = true;
};

struct PseudoInverseDiagonal {
  std::vector<double> diagonal;  // (L^+)_ii by local vertex index; NaN where an estimate has not settled
  StandardErrorMethod method = StandardErrorMethod::dense;
  int probes = 0;         // estimated: probe vectors used
  double accuracy = 0.0;  // estimated: largest relative error of a standard error given (1.96 s.d.); infinite if none
};

struct StandardErrors {
  double sigma = 0.0;      // NaN when undefined (m - n + 1 = 0)
  std::vector<double> se;  // by local vertex index; NaN where undefined
  StandardErrorMethod method = StandardErrorMethod::undefined;
  int probes = 0;
  double accuracy = 0.0;
};

// The name results files give a method: "dense", "selected-inversion",
// "estimate"; empty for `undefined`.
const char* standardErrorMethodName(StandardErrorMethod method);

// sigma from the sum of squared residuals, each divided by `scale` (a power
// of two near the largest, so that no square overflows or underflows):
// scale * sqrt(scaledSquares / freedom); NaN when freedom is not positive.
double sigmaFromScaledSquares(double scaledSquares, double scale, long long freedom);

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

// An estimated entry is settled, and gives a standard error, once at least
// this many probes were tallied and its own accuracy (as worstAccuracy
// below, for that entry) is within this; any other gives none, so that an
// estimate stopped by its cap prints no number it has not found.  The
// bound is loose: an estimate that ran its probes to the end on a tiny
// component (two vertices) stays near 25%, and the accuracy stated covers
// what is given.
constexpr int kSettledProbes = 16;
constexpr double kSettledAccuracy = 0.5;

// Hutchinson's estimate of diag(L^+) with the control variate M (see
// standard_errors.cpp): for random +-1 probe vectors v, the samples
// v_i ((L^+ - M) v)_i average to (L^+ - M)_ii.  A tally holds, for any set
// of vertices (a whole component, or one process's share of it), diag(M)
// and the running sums of the samples and of their squares.
class ProbeTally {
 public:
  explicit ProbeTally(std::vector<double> base);
  // Adds a batch of `probes` probes: by vertex, the sum of its samples in
  // the batch and the sum of their squares.
  void addBatch(int probes, const double* sums, const double* squares);
  int probes() const { return probes_; }
  // The estimate of (L^+)_ii.
  double estimate(std::size_t i) const { return base_[i] + sum_[i] / probes_; }
  // 1.96 estimated standard deviations of the estimate of a standard error,
  // relative to it, at the worst of these vertices: the accuracy reached,
  // which the stop rule asks.  Infinite where an estimate is not positive
  // or fewer than two probes were tallied.  With a reduction, the worst
  // over the tallies of every process.
  double worstAccuracy() const { return worstAccuracy(inOrder()); }
  double worstAccuracy(const Reduction& reduction) const;
  // The same over the settled entries only: the accuracy of the standard
  // errors given.  Infinite (unknown) when none has settled.
  double settledAccuracy() const { return settledAccuracy(inOrder()); }
  double settledAccuracy(const Reduction& reduction) const;
  // The estimates; NaN where one has not settled (it gives no standard
  // error rather than a wrong one).
  std::vector<double> diagonal() const;

 private:
  double accuracy(std::size_t i) const;
  bool settled(std::size_t i) const;

  std::vector<double> base_;
  std::vector<double> sum_;
  std::vector<double> squares_;
  int probes_ = 0;
};

// diag(M) of the control variate, M = D^-1 + D^-1 A D^-1 + (D^-1 A)^2 D^-1,
// for the rows [first, first + rows) of a Laplacian: row i's entries are
// [start[i], start[i + 1]), in columns[k] with values entries[k] (a stored
// diagonal entry is passed over), and neighbourInverse(k) is the inverse
// degree of entry k's column.  The second term has no diagonal; the third
// adds (a_ij^2 / d_i^2) / d_j over the neighbours j in column order.
template <typename NeighbourInverse>
std::vector<double> controlDiagonal(std::size_t rows, std::int64_t first, const int* start, const int* columns,
                                    const double* entries, const double* inverseDegree,
                                    NeighbourInverse neighbourInverse) {
  std::vector<double> base(inverseDegree, inverseDegree + rows);
  for (std::size_t i = 0; i < rows; ++i)
    for (int k = start[i]; k < start[i + 1]; ++k) {
      if (columns[k] == first + static_cast<std::int64_t>(i)) continue;
      const double a = entries[k];
      base[i] += a * a * inverseDegree[i] * inverseDegree[i] * neighbourInverse(k);
    }
  return base;
}

// The stop rule of the estimate: probing stops once the work done has
// passed the cap; within it, it goes on while fewer than the minimum of
// probes were used, or while the accuracy reached (the worst over the whole
// component) is above the target and the maximum of probes is not reached.
bool moreProbes(int probes, double accuracy, double work, const StandardErrorSettings& settings);

// Probes are added this many at a time; the stop rule is asked after each
// batch.
constexpr int kProbeBatch = 8;

// Entry `vertex` of probe vector `probe`, +1 or -1, from a counter-based
// hash of (seed, probe, vertex): a process holding any block of vertices
// draws the same entries as one holding them all.
double probeSign(std::uint64_t seed, std::int64_t probe, std::int64_t vertex);

}  // namespace quorin
