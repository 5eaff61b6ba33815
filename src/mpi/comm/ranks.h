// The ranks of a quorin-mpi run as one rank sees them: the communicator,
// this rank and their number, and the traffic and work this rank counts.
#pragma once

#include <mpi.h>

#include <cstdint>

namespace quorin::mpi {

// Traffic and work counted by each rank for the statistics line.
struct Traffic {
  std::uint64_t bytesSent = 0;      // by this rank to the others
  std::uint64_t bytesReceived = 0;  // by this rank from the others
  int solves = 0;
  int jacobiIterations = 0;
  int amgIterations = 0;
};

// Passed as const Ranks& to every collective step; the counters are its
// one part that changes, as messages go and solves run.
struct Ranks {
  MPI_Comm comm = MPI_COMM_WORLD;
  int rank = 0;
  int size = 1;
  mutable Traffic traffic;
  bool leader() const { return rank == 0; }
};

}  // namespace quorin::mpi
