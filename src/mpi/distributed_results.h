// The results file of -o in quorin-mpi: rank 0 writes it from pieces the
// ranks stream to it in the file's order, so that no rank holds the names
// or the numbers of the whole flow.  The text is quorin's, made by quorin's
// own writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mpi/comm/ranks.h"
#include "mpi/large/component_output.h"
#include "mpi/spread/distributed_flow.h"
#include "report/results_writer.h"
#include "run/options.h"
#include "run_end.h"
#include "solve/results.h"

namespace quorin::mpi {

// Where and how the results go, and the settings the file reports.
struct ResultsDestination {
  const Options* options = nullptr;
  ResultsFormat format = ResultsFormat::csv;
  const std::optional<QuietReport>* quiet = nullptr;  // rank 0's, for "-"
  ResultSettings settings;
};

// Collective.  `mine` holds this rank's components solved whole, in
// ascending order; owner[k] is the rank holding component k (owner[0]
// unused; any value for a large one).  `large` holds this rank's parts of
// the components solved on all ranks, ascending, the same components on
// every rank.  Every name
// JSON needs is checked before anything is written; a refused one ends the
// run on every rank with quorin's message (ResultsTextError).  A failed
// write throws on rank 0 only, once every rank has sent its part.
void writeResultsOnRanks(const Ranks& ranks, const DistributedFlow& flow, const std::vector<int>& owner,
                         std::vector<ComponentOutput> mine, std::vector<LargeOutput> large,
                         const ResultsDestination& destination);

}  // namespace quorin::mpi
