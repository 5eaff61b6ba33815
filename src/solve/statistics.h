// The statistics of a solved component: the scale its flow is solved at,
// its inconsistency angle, the residual sigma of its standard errors, the
// extremes of its potentials and their weights.  Each is a free function
// over the arcs or vertices a process holds of the component, its sums
// combined by a Reduction (reduction.h): in blocks on the threads where one
// process holds the whole component, across the ranks where it is spread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solve/reduction.h"

namespace quorin {

// Arcs of a component as this process holds them.  Arc k (k < count) is
// entry arcs[k] of the arrays below, or entry k when `arcs` is null: its
// value values[e], and its head's and tail's potentials
// potentials[heads[e]] and potentials[tails[e]].  Only `values` is needed
// where only the values are read.
struct ArcSpan {
  std::size_t count = 0;
  const int* arcs = nullptr;
  const double* values = nullptr;
  const int* heads = nullptr;
  const int* tails = nullptr;
  const double* potentials = nullptr;

  std::size_t at(std::size_t k) const { return arcs == nullptr ? k : static_cast<std::size_t>(arcs[k]); }
  double value(std::size_t k) const { return values[at(k)]; }
  // The potential difference along arc k, head minus tail.
  double difference(std::size_t k) const {
    const std::size_t e = at(k);
    return potentials[heads[e]] - potentials[tails[e]];
  }
};

// Vertices of a component as this process holds them: vertex k (k < count)
// is entry vertices[k] of `potentials` (and of the weights written), or
// entry k when `vertices` is null.
struct VertexSpan {
  std::size_t count = 0;
  const int* vertices = nullptr;
  const double* potentials = nullptr;

  std::size_t at(std::size_t k) const { return vertices == nullptr ? k : static_cast<std::size_t>(vertices[k]); }
};

// The largest magnitude among the arcs' values, NaN skipped (0 for none).
double largestValue(const ArcSpan& arcs, const Reduction& reduction);

// The power of two the flow is divided by for its solve: 1 when the largest
// magnitude is within about 1e±120 of 1, else a power of two near it (see
// powerOfTwoNear), so that the solvers' sums and norms neither overflow nor
// underflow.
double solveScale(double largest);

// The inconsistency angle between the arcs' values and their potential
// differences: `index` the arc cosine in degrees rounded to 0.01 as the
// report prints it (angleOfSums), and with `full` the same angle to full
// precision (UnitDistances), from one pass more; NaN where a norm is 0.
// Both are summed over values and differences each divided by a power of
// two near its largest magnitude, so that no square overflows.
struct ComponentAngle {
  double index = 0.0;
  double full = 0.0;  // 0 unless asked for
};
ComponentAngle componentAngle(const ArcSpan& arcs, bool full, const Reduction& reduction);

// The residual standard deviation of a component of `vertices` vertices:
// the root of the sum of squared residuals value - difference over
// m - n + 1, m the arcs on every process; NaN when m - n + 1 is not
// positive (then nothing is summed).  The squares are of residuals divided
// by a power of two near the largest, which cannot overflow or underflow.
double residualSigma(const ArcSpan& arcs, std::int64_t vertices, const Reduction& reduction);

// The standard errors sigma sqrt(d) from the diagonal d of L^+, in place;
// `count` NaNs when sigma is NaN (the diagonal need not be there then).
void errorsFromDiagonal(double sigma, std::size_t count, std::vector<double>& diagonal);

// The smallest and largest potential, NaN skipped: +inf and -inf when there
// is none.
struct Extremes {
  double lo = 0.0;
  double hi = 0.0;
};
Extremes potentialExtremes(const VertexSpan& vertices, const Reduction& reduction);

// Weights base^potential normalised to sum 1 over the component, written to
// weights at the vertices' entries.  The powers are taken relative to `top`,
// the largest potential (0 where that is not finite): the ratios are the
// same and no finite potential overflows.
void potentialWeights(const VertexSpan& vertices, double base, double top, double* weights,
                      const Reduction& reduction);

}  // namespace quorin
