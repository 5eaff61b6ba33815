// quorin-mpi: quorin's normal-mode run on several MPI processes.  Rank 0
// reads the flow, prepares it and writes the report exactly as quorin does;
// the Laplacian equations of large components are solved by hypre on all
// ranks.
#include <HYPRE_utilities.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/output.h"
#include "flow.h"
#include "mpi/distributed_laplace.h"
#include "mpi/ranks.h"
#include "run_end.h"
#include "solve/laplace_solver.h"

namespace {

using quorin::mpi::Ranks;
using quorin::mpi::Traffic;

// Components of at most this many vertices are solved on rank 0 by quorin's
// own solvers; larger ones by hypre on all ranks.  QUORIN_MPI_GATHER_LIMIT
// overrides it (0: every component that needs an iterative solve goes to
// hypre).
int gatherLimit() {
  const char* text = std::getenv("QUORIN_MPI_GATHER_LIMIT");
  if (text == nullptr || *text == '\0') return 100000;
  return std::atoi(text);
}

quorin::RunHooks hooks(const Ranks& ranks, Traffic& traffic) {
  quorin::RunHooks hooks;
  hooks.checkOptions = [](const quorin::Options& options) {
    if (options.test)
      quorin::endRun(std::cout,
                     "quorin-mpi: test mode (-t) is not available here; run quorin -t on one machine.\n");
  };
  hooks.beforeSolve = [&ranks, &traffic](quorin::Flow& flow) {
    quorin::LaplaceSettings settings;
    const double tolerance = settings.tolerance;
    const int budget = settings.iterationBudget;
    settings.externalMinVertices = gatherLimit() + 1;
    settings.external = [&ranks, &traffic, tolerance, budget](const quorin::GroundedSystem& system) {
      announce(ranks, quorin::mpi::Request::solveGrounded, 0);
      return quorin::mpi::solveGroundedOnRanks(ranks, &system, tolerance, budget, &traffic);
    };
    flow.setLaplaceSettings(settings);
  };
  return hooks;
}

// With QUORIN_MPI_STATS set, rank 0 ends with one line on standard error:
// the traffic it counted and every rank's peak resident memory.
void reportStatistics(const Ranks& ranks, const Traffic& traffic) {
  if (std::getenv("QUORIN_MPI_STATS") == nullptr) return;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  long peak = usage.ru_maxrss;  // KiB
  std::vector<long> peaks(static_cast<std::size_t>(ranks.size));
  MPI_Gather(&peak, 1, MPI_LONG, peaks.data(), 1, MPI_LONG, 0, ranks.comm);
  if (!ranks.leader()) return;
  std::cerr << "quorin-mpi: ranks " << ranks.size << ", hypre solves " << traffic.solves
            << " (Jacobi iterations " << traffic.jacobiIterations << ", BoomerAMG iterations "
            << traffic.amgIterations << "), bytes sent by rank 0 " << traffic.bytesSent
            << ", received " << traffic.bytesReceived << ", peak KiB by rank";
  for (const long kib : peaks) std::cerr << " " << kib;
  std::cerr << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  MPI_Init(&argc, &argv);
  HYPRE_Init();
  Ranks ranks;
  MPI_Comm_rank(ranks.comm, &ranks.rank);
  MPI_Comm_size(ranks.comm, &ranks.size);
  Traffic traffic;
  int status = 0;
  if (ranks.leader()) {
    std::ios::sync_with_stdio(false);
    {
      quorin::StdoutGuard output;
      status = output.finish(quorin::runToStatus(argc, argv, hooks(ranks, traffic)));
    }
    announce(ranks, quorin::mpi::Request::finish, status);
  } else {
    status = quorin::mpi::serve(ranks);
  }
  reportStatistics(ranks, traffic);
  // No HYPRE_Finalize: quorin's own multigrid, should rank 0 use it for a
  // component it solves alone, finalises hypre at exit itself.
  MPI_Finalize();
  return status;
}
