// The ranks of a quorin-mpi run, and the traffic and work each counts.
#pragma once

#include <mpi.h>

#include <cstdint>

namespace quorin::mpi {

struct Ranks {
  MPI_Comm comm = MPI_COMM_WORLD;
  int rank = 0;
  int size = 1;
  bool leader() const { return rank == 0; }
};

// Traffic and work counted by each rank for the statistics line.
struct Traffic {
  std::uint64_t bytesSent = 0;      // by this rank to the others
  std::uint64_t bytesReceived = 0;  // by this rank from the others
  int solves = 0;
  int jacobiIterations = 0;
  int amgIterations = 0;
};

}  // namespace quorin::mpi
