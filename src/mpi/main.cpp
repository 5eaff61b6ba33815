// quorin-mpi: quorin's normal-mode run on several MPI processes.  The flow
// is spread over the ranks; rank 0 writes the report of the shared run sequence,
// the others send it their parts.  Components above the gather limit are
// solved by hypre on all ranks.
#include <HYPRE_utilities.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/comm/ranks.h"
#include "mpi/distributed_run.h"
#include "run/output.h"

namespace {

using quorin::mpi::Ranks;

// Discards what the other ranks write to standard output: rank 0 writes the
// report.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

int runSpread(const Ranks& ranks, int argc, char* argv[]) {
  if (!ranks.leader()) {
    Discard discard;
    std::streambuf* previous = std::cout.rdbuf(&discard);
    const int status = quorin::mpi::runOnRanks(ranks, argc, argv);
    std::cout.rdbuf(previous);
    return status;
  }
  quorin::StdoutGuard output;
  return output.finish(quorin::mpi::runOnRanks(ranks, argc, argv));
}

// With QUORIN_MPI_STATS set, rank 0 ends with lines on standard error: by
// rank, the bytes it sent to the other ranks, its CPU seconds and its peak
// resident memory, and the bytes moved between ranks in all.
void reportStatistics(const Ranks& ranks) {
  if (std::getenv("QUORIN_MPI_STATS") == nullptr) return;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // The distributed steps of reading, aggregating and labelling count their
  // bytes themselves.
  double mine[3] = {static_cast<double>(ranks.traffic.bytesSent + quorin::mpi::itemBytesSent()), cpu,
                    static_cast<double>(usage.ru_maxrss)};
  std::vector<double> all(3 * static_cast<std::size_t>(ranks.size));
  MPI_Gather(mine, 3, MPI_DOUBLE, all.data(), 3, MPI_DOUBLE, 0, ranks.comm);
  if (!ranks.leader()) return;
  std::cerr << "quorin-mpi: ranks " << ranks.size << ", hypre solves " << ranks.traffic.solves
            << " (Jacobi iterations " << ranks.traffic.jacobiIterations << ", BoomerAMG iterations "
            << ranks.traffic.amgIterations << ")\n";
  double moved = 0;
  for (int p = 0; p < ranks.size; ++p) {
    const double* r = &all[3 * static_cast<std::size_t>(p)];
    moved += r[0];
    std::cerr << "quorin-mpi: rank " << p << ": bytes sent " << static_cast<unsigned long long>(r[0])
              << ", CPU s " << r[1] << ", peak KiB " << static_cast<long long>(r[2]) << "\n";
  }
  std::cerr << "quorin-mpi: bytes moved between ranks " << static_cast<unsigned long long>(moved) << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  MPI_Init(&argc, &argv);
  HYPRE_Init();
  Ranks ranks;
  MPI_Comm_rank(ranks.comm, &ranks.rank);
  MPI_Comm_size(ranks.comm, &ranks.size);
  std::ios::sync_with_stdio(false);
  const int status = runSpread(ranks, argc, argv);
  reportStatistics(ranks);
  // No HYPRE_Finalize: quorin's own multigrid, should a rank use it for a
  // component it solves alone, finalises hypre at exit itself.
  MPI_Finalize();
  return status;
}
