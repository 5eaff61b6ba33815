#include <mpi.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "flow.h"
#include "mpi/comm/exchange.h"
#include "mpi/spread/distributed_flow.h"
#include "run/run_sequence.h"
#include "run_end.h"

namespace quorin::mpi {
namespace {

bool onAnyRank(const Ranks& ranks, bool value) {
  int flag = value ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &flag, 1, MPI_INT, MPI_LOR, ranks.comm);
  return flag != 0;
}

void takeLogarithmsOnRanks(const Ranks& ranks, DistributedFlow& flow) {
  const std::vector<double>& values = flow.fileValues;
  const bool zero = onAnyRank(ranks, std::find(values.begin(), values.end(), 0.0) != values.end());
  const bool negative =
      !zero && onAnyRank(ranks, std::any_of(values.begin(), values.end(), [](double v) { return v < 0.0; }));
  if (zero || negative) {
    // The refusal lists every value: the run ends, so rank 0 may hold them.
    std::vector<std::vector<double>> outgoing(static_cast<std::size_t>(ranks.size));
    outgoing[0] = values;
    const std::vector<double> all = exchange(ranks, outgoing);
    endRun(std::cout, ranks.leader() ? logarithmRefusal(all, zero) : std::string());
  }
  takeLogarithms(flow.fileValues, flow.base);
}

}  // namespace

// The largest magnitude is the flow's, over every rank.
void normalizeOnRanks(const Ranks& ranks, DistributedFlow& flow, double norm) {
  if (!(norm > 0.0)) return;
  flow.flownorm = norm;
  double largest = largestMagnitude(flow.fileValues);
  MPI_Allreduce(MPI_IN_PLACE, &largest, 1, MPI_DOUBLE, MPI_MAX, ranks.comm);
  if (flow.fileArcCount == 0 || !(largest > 0.0)) return;
  scaleToNorm(flow.fileValues, largest, norm);
}

// The base is set before the logarithm is taken, as in quorin.
void applyOverrides(const Ranks& ranks, DistributedFlow& flow, const Options& s) {
  if (s.hasAggregation && !s.aggregation.empty()) flow.aggregation = s.aggregation;
  if (s.hasBase) {
    checkBase(s);
    flow.base = s.base;
  }
  if (s.logflow) takeLogarithmsOnRanks(ranks, flow);
  if (s.hasFnorm) normalizeOnRanks(ranks, flow, s.fnorm);
}

}  // namespace quorin::mpi
