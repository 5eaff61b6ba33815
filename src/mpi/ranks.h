// The ranks of a quorin-mpi run and what rank 0 asks of the others.  Rank 0
// runs quorin's run sequence; the other ranks wait for its requests and take
// their part in each collective step it starts, until it tells them the run
// is over.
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

// What rank 0 announces to the others; each request is followed by the
// collective calls of its step.
enum class Request : int { finish = 0, solveGrounded = 1 };

// Traffic and work counted by each rank for the statistics line.
struct Traffic {
  std::uint64_t bytesSent = 0;      // by this rank to the others
  std::uint64_t bytesReceived = 0;  // by this rank from the others
  int solves = 0;
  int jacobiIterations = 0;
  int amgIterations = 0;
};

// Rank 0: tells every rank what comes next, with one number for the step
// (the run's status for `finish`).
void announce(const Ranks& ranks, Request request, int value);

// The other ranks: serves rank 0's requests until `finish`; returns the
// status it carried.  The bytes this rank sends are counted in `traffic`.
int serve(const Ranks& ranks, Traffic* traffic = nullptr);

}  // namespace quorin::mpi
