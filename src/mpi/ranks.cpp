/*
 * Rank 0 broadcasts a request with a number; the other ranks loop on matching broadcasts until
 * told to finish.
 */
#include "mpi/ranks.h"

#include "mpi/distributed_laplace.h"

namespace quorin::mpi {

void announce(const Ranks& ranks, Request request, int value) {
  int message[2] = {static_cast<int>(request), value};
  MPI_Bcast(message, 2, MPI_INT, 0, ranks.comm);
}

int serve(const Ranks& ranks, Traffic* traffic) {
  for (;;) {
    int message[2] = {0, 0};
    // Must agree with announce in count, type and root: both sides form one broadcast.
    MPI_Bcast(message, 2, MPI_INT, 0, ranks.comm);
    switch (static_cast<Request>(message[0])) {
      case Request::finish:
        return message[1];
      case Request::solveGrounded:
        solveGroundedOnRanks(ranks, nullptr, ProbeSettings{}, traffic);
        break;
    }
  }
}

}  // namespace quorin::mpi
