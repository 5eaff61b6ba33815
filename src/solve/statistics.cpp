/*
 * Computes a solved component's figures by handing a reduction small block functions that add to
 * or extend the `partial` array over a range of arcs or vertices. Where squares are summed, a
 * first pass finds the largest magnitude, and the next divides by a power of two near it. No state
 * is kept between calls, so the caller carries results on: sigma into errorsFromDiagonal, the
 * largest potential into potentialWeights as `top`.
 */
#include "solve/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "flow.h"
#include "solve/scaling.h"
#include "solve/standard_errors.h"

namespace quorin {

double largestValue(const ArcSpan& arcs, const Reduction& reduction) {
  double largest = 0.0;
  reduction.max(
      arcs.count, 1,
      [&arcs](std::size_t begin, std::size_t end, double* partial) {
        // The running maximum must stay the first argument: std::max returns it when the
        // comparison with a NaN is false, which is how NaN is skipped.
        for (std::size_t k = begin; k < end; ++k) partial[0] = std::max(partial[0], std::fabs(arcs.value(k)));
      },
      0.0, &largest);
  return largest;
}

double solveScale(double largest) {
  constexpr double kNear = 0x1p-400;  // about 1e-120
  const double scale = powerOfTwoNear(largest);
  // Values near 2^400 have squares near 2^800, well below the double limit of 2^1024, so anything
  // inside the bounds is left unscaled.
  return scale > kNear && scale < 1.0 / kNear ? 1.0 : scale;
}

// Three passes: the largest magnitudes, which give the scales; the sums of
// f x, f^2 and x^2; and, for the full angle, the unit vectors' distances.
ComponentAngle componentAngle(const ArcSpan& arcs, bool full, const Reduction& reduction) {
  double largest[2];  // flow, differences
  reduction.max(
      arcs.count, 2,
      [&arcs](std::size_t begin, std::size_t end, double* partial) {
        for (std::size_t k = begin; k < end; ++k) {
          partial[0] = std::max(partial[0], std::fabs(arcs.value(k)));
          partial[1] = std::max(partial[1], std::fabs(arcs.difference(k)));
        }
      },
      0.0, largest);
  // The two scales may differ and are never multiplied back, since an angle does not change when
  // either vector is stretched. With scales 4 and 8, f = (3, 4) and x = (6, 8) both become (0.75,
  // 1): all three sums are 1.5625, and the cosine is 1.
  const double fScale = powerOfTwoNear(largest[0]);
  const double xScale = powerOfTwoNear(largest[1]);
  double sums[3];  // fx, ff, xx
  reduction.sum(arcs.count, 3,
                [&](std::size_t begin, std::size_t end, double* partial) {
                  for (std::size_t k = begin; k < end; ++k) {
                    const double f = arcs.value(k) / fScale;
                    const double ax = arcs.difference(k) / xScale;
                    partial[0] += ax * f;
                    partial[1] += f * f;
                    partial[2] += ax * ax;
                  }
                },
                sums);
  ComponentAngle angle;
  angle.index = angleOfSums(sums[0], sums[1], sums[2]);
  if (!full) return angle;
  const double fNorm = std::sqrt(sums[1]);
  const double xNorm = std::sqrt(sums[2]);
  double distances[2];  // apart, together
  reduction.sum(arcs.count, 2,
                [&](std::size_t begin, std::size_t end, double* partial) {
                  // Resumes from what `partial` already holds and is written back after the loop.
                  // The norms are of the scaled vectors, so the entries need the same scales.
                  UnitDistances unit{partial[0], partial[1]};
                  for (std::size_t k = begin; k < end; ++k)
                    unit.add(arcs.value(k) / fScale, fNorm, arcs.difference(k) / xScale, xNorm);
                  partial[0] = unit.apart;
                  partial[1] = unit.together;
                },
                distances);
  angle.full = UnitDistances{distances[0], distances[1]}.angle();
  return angle;
}

double residualSigma(const ArcSpan& arcs, std::int64_t vertices, const Reduction& reduction) {
  // The arcs are totalled over the processes before the test, because `vertices` counts the whole
  // component: 5 arcs on 4 vertices leave 2, 3 arcs leave 0.
  const long long freedom = reduction.total(static_cast<std::int64_t>(arcs.count)) - vertices + 1;
  if (freedom <= 0) return std::numeric_limits<double>::quiet_NaN();
  const auto residual = [&arcs](std::size_t k) { return arcs.value(k) - arcs.difference(k); };
  double largest = 0.0;
  reduction.max(
      arcs.count, 1,
      [&](std::size_t begin, std::size_t end, double* partial) {
        for (std::size_t k = begin; k < end; ++k) partial[0] = std::max(partial[0], std::fabs(residual(k)));
      },
      0.0, &largest);
  const double scale = powerOfTwoNear(largest);
  double squares = 0.0;
  reduction.sum(arcs.count, 1,
                [&](std::size_t begin, std::size_t end, double* partial) {
                  for (std::size_t k = begin; k < end; ++k) {
                    const double r = residual(k) / scale;
                    partial[0] += r * r;
                  }
                },
                &squares);
  // Unlike the angle, sigma needs its scale back: residuals 3 and -4 with scale 4 give squares
  // 1.5625, and with freedom 1 sigma is 4 * 1.25 = 5.
  return sigmaFromScaledSquares(squares, scale, freedom);
}

void errorsFromDiagonal(double sigma, std::size_t count, std::vector<double>& diagonal) {
  if (std::isnan(sigma)) {
    diagonal.assign(count, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  // A NaN entry, left by an unsettled estimate, stays NaN.
  for (double& d : diagonal) d = sigma * std::sqrt(d);
}

Extremes potentialExtremes(const VertexSpan& vertices, const Reduction& reduction) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const auto extreme = [&vertices](bool largest) {
    // `largest` is captured by value because the returned function outlives the call that made it.
    return [&vertices, largest](std::size_t begin, std::size_t end, double* partial) {
      for (std::size_t k = begin; k < end; ++k) {
        const double x = vertices.potentials[vertices.at(k)];
        if (!std::isnan(x)) partial[0] = largest ? std::max(partial[0], x) : std::min(partial[0], x);
      }
    };
  };
  Extremes extremes;
  reduction.max(vertices.count, 1, extreme(true), -kInfinity, &extremes.hi);
  reduction.min(vertices.count, 1, extreme(false), kInfinity, &extremes.lo);
  return extremes;
}

void potentialWeights(const VertexSpan& vertices, double base, double top, double* weights,
                      const Reduction& reduction) {
  const double from = std::isfinite(top) ? top : 0.0;
  double sum = 0.0;
  reduction.sum(vertices.count, 1,
                [&](std::size_t begin, std::size_t end, double* partial) {
                  for (std::size_t k = begin; k < end; ++k) {
                    const std::size_t v = vertices.at(k);
                    // Every process must pass the same `top`, or their powers would not be
                    // comparable. With base 2, potentials 3 and 1 and top 3, the powers are 1 and
                    // 0.25, their sum 1.25 and the weights 0.8 and 0.2.
                    weights[v] = std::pow(base, vertices.potentials[v] - from);
                    partial[0] += weights[v];
                  }
                },
                &sum);
  // Dividing has to wait for the sum over the whole component.
  for (std::size_t k = 0; k < vertices.count; ++k) weights[vertices.at(k)] /= sum;
}

}  // namespace quorin
