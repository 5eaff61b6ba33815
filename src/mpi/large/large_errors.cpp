#include "mpi/large/large_errors.h"

#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/questions.h"
#include "mpi/large/rank_reduction.h"

namespace quorin::mpi {
namespace {

// One vertex's entries of a batch of probe vectors.
using Batch = std::array<double, kProbeBatch>;

// Products with the Laplacian on this rank's rows, the neighbours' entries
// asked of the ranks holding them.
class Multiplier {
 public:
  Multiplier(const Ranks& ranks, const LaplacianRows& rows) : rows_(rows) {
    std::vector<int> distinct(rows.columns);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    entry_.resize(rows.columns.size());
    for (std::size_t k = 0; k < rows.columns.size(); ++k)
      entry_[k] = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), rows.columns[k]) -
                                   distinct.begin());
    const auto count = static_cast<std::int64_t>(rows.degree.size());
    questions_ = std::make_unique<VertexQuestions>(ranks, gatherBlocks(ranks, rows.first, rows.first + count),
                                                   rows.first, distinct);
  }

  // Collective.  mine's values at the distinct columns; entry k of the
  // rows finds its column's at place(k).
  template <typename T>
  std::vector<T> atColumns(const std::vector<T>& mine) const {
    return questions_->answer<T>([&mine](std::size_t i) { return mine[i]; });
  }
  std::size_t place(int k) const { return static_cast<std::size_t>(entry_[static_cast<std::size_t>(k)]); }

  // Collective.  L x.
  std::vector<Batch> apply(const std::vector<Batch>& x) const {
    const std::vector<Batch> at = atColumns(x);
    std::vector<Batch> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      Batch sum;
      for (int c = 0; c < kProbeBatch; ++c) sum[c] = rows_.degree[i] * x[i][c];
      for (int k = rows_.start[i]; k < rows_.start[i + 1]; ++k) {
        const double count = rows_.counts[static_cast<std::size_t>(k)];
        const Batch& neighbour = at[place(k)];
        for (int c = 0; c < kProbeBatch; ++c) sum[c] -= count * neighbour[c];
      }
      y[i] = sum;
    }
    return y;
  }

 private:
  const LaplacianRows& rows_;
  std::vector<int> entry_;  // by entry: its column's place among the distinct columns
  std::unique_ptr<VertexQuestions> questions_;
};

// Each column's mean over the whole component, summed in rank order.
Batch meansOf(const Ranks& ranks, const std::vector<Batch>& x, std::int64_t size) {
  std::vector<double> sums(kProbeBatch, 0.0);
  for (const Batch& row : x)
    for (int c = 0; c < kProbeBatch; ++c) sums[static_cast<std::size_t>(c)] += row[c];
  sums = sumInRankOrder(ranks, sums);
  Batch means{};
  for (int c = 0; c < kProbeBatch; ++c) means[c] = sums[static_cast<std::size_t>(c)] / static_cast<double>(size);
  return means;
}

}  // namespace

LaplacianRows laplacianRows(std::int64_t first, std::size_t rows, std::vector<std::pair<int, int>> ends) {
  std::sort(ends.begin(), ends.end());
  LaplacianRows laplacian;
  laplacian.first = first;
  laplacian.start.assign(rows + 1, 0);
  laplacian.degree.assign(rows, 0.0);
  for (std::size_t e = 0; e < ends.size(); ++e) {
    const auto r = static_cast<std::size_t>(ends[e].first - first);
    laplacian.degree[r] += 1.0;
    if (e > 0 && ends[e] == ends[e - 1]) {
      laplacian.counts.back() += 1.0;
      continue;
    }
    laplacian.columns.push_back(ends[e].second);
    laplacian.counts.push_back(1.0);
    ++laplacian.start[r + 1];
  }
  for (std::size_t r = 0; r < rows; ++r) laplacian.start[r + 1] += laplacian.start[r];
  return laplacian;
}

DiagonalEstimate estimateDiagonal(const Ranks& ranks, const LaplacianRows& rows, std::int64_t size,
                                  std::int64_t solved, RowSystem& system, const StandardErrorSettings& settings) {
  const std::size_t mine = rows.degree.size();
  const auto solvedRows =
      static_cast<std::size_t>(std::clamp<std::int64_t>(solved - rows.first, 0, static_cast<std::int64_t>(mine)));
  const Multiplier multiplier(ranks, rows);
  std::vector<double> inverseDegree(mine);
  for (std::size_t i = 0; i < mine; ++i) inverseDegree[i] = 1.0 / rows.degree[i];
  const std::vector<double> neighbours = multiplier.atColumns(inverseDegree);
  ProbeTally tally(controlDiagonal(mine, rows.first, rows.start.data(), rows.columns.data(), rows.counts.data(),
                                   inverseDegree.data(), [&](int k) { return neighbours[multiplier.place(k)]; }));
  const RankReduction reduction(ranks);
  // The work of one product with L is its nonzeros (moreProbes' measure).
  const auto nonZeros = static_cast<double>(reduction.total(static_cast<std::int64_t>(mine + rows.columns.size())));
  ProbeSettings probe = probeSettingsOf(LaplaceSettings{});
  probe.tolerance = settings.probeTolerance;
  // The whole Laplacian is singular: it stays with Jacobi, whose iteration
  // keeps to the consistent right-hand sides, and never hands over.
  if (solved == size) probe.jacobiBudget = std::numeric_limits<int>::max() / 2;

  DiagonalEstimate result;
  double work = 0.0;
  std::vector<Batch> v(mine);
  std::vector<Batch> x(mine);
  std::vector<double> rhs(solvedRows);
  std::vector<double> sums(mine);
  std::vector<double> squares(mine);
  do {
    for (std::size_t i = 0; i < mine; ++i)
      for (int c = 0; c < kProbeBatch; ++c)
        v[i][c] = probeSign(settings.seed, tally.probes() + c, rows.first + static_cast<std::int64_t>(i));
    // L x = v - mean(v), x of zero mean: x = L^+ v.  A grounded vertex's
    // entry is 0 before the mean is taken.
    const Batch vMean = meansOf(ranks, v, size);
    for (int c = 0; c < kProbeBatch; ++c) {
      for (std::size_t i = 0; i < solvedRows; ++i) rhs[i] = v[i][c] - vMean[c];
      const LocalSolution solution = system.solve(rhs, probe);
      work += nonZeros * static_cast<double>(solution.iterations + 2);
      for (std::size_t i = 0; i < mine; ++i) x[i][c] = i < solvedRows ? solution.values[i] : 0.0;
    }
    const Batch xMean = meansOf(ranks, x, size);
    // M v by the series: u0 = D^-1 v, u(k+1) = D^-1 A u(k) = u(k) - D^-1 L u(k).
    std::vector<Batch> u(mine);
    for (std::size_t i = 0; i < mine; ++i)
      for (int c = 0; c < kProbeBatch; ++c) u[i][c] = inverseDegree[i] * v[i][c];
    std::vector<Batch> mv = u;
    for (int term = 1; term <= 2; ++term) {
      const std::vector<Batch> lu = multiplier.apply(u);
      for (std::size_t i = 0; i < mine; ++i)
        for (int c = 0; c < kProbeBatch; ++c) {
          u[i][c] -= inverseDegree[i] * lu[i][c];
          mv[i][c] += u[i][c];
        }
    }
    for (std::size_t i = 0; i < mine; ++i) {
      sums[i] = 0.0;
      squares[i] = 0.0;
      for (int c = 0; c < kProbeBatch; ++c) {
        const double sample = v[i][c] * (x[i][c] - xMean[c] - mv[i][c]);
        sums[i] += sample;
        squares[i] += sample * sample;
      }
    }
    tally.addBatch(kProbeBatch, sums.data(), squares.data());
    result.accuracy = tally.worstAccuracy(reduction);
  } while (moreProbes(tally.probes(), result.accuracy, work, settings));
  result.probes = tally.probes();
  result.diagonal = tally.diagonal();
  result.accuracy = tally.settledAccuracy(reduction);
  return result;
}

}  // namespace quorin::mpi
