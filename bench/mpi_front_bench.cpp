// The distributed front of quorin-mpi alone: reads a flow file on all ranks,
// makes the solver's arcs and labels the components, and prints per rank the
// time of each step, the bytes it sent to other ranks and its peak memory.
// Usage: mpirun -np P quorin_mpi_front_bench FILE
#include <mpi.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mpi/comm/block_exchange.h"
#include "mpi/spread/distributed_flow.h"
#include "run_end.h"

namespace {

// MPI_Gather moves this struct as raw bytes, so it must stay trivially copyable and have the same
// layout on every rank. A string or vector member would arrive as a pointer into another process's
// memory.
struct Figures {
  double readSeconds = 0;
  double aggregateSeconds = 0;
  double componentSeconds = 0;
  std::uint64_t bytesSent = 0;
  long peakKiB = 0;
  std::int64_t vertices = 0;
  std::int64_t arcs = 0;
  std::int64_t solveArcs = 0;
  int split = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  MPI_Init(&argc, &argv);
  quorin::mpi::Ranks ranks;
  MPI_Comm_rank(ranks.comm, &ranks.rank);
  MPI_Comm_size(ranks.comm, &ranks.size);
  // The arguments are checked only after MPI_Init because the rank is needed to print the usage
  // once. Every rank sees the same fault, finalises MPI and returns 2.
  if (argc != 2) {
    if (ranks.leader()) std::fprintf(stderr, "usage: quorin_mpi_front_bench FILE\n");
    MPI_Finalize();
    return 2;
  }
  Figures mine;
  int components = 0;
  try {
    // No barrier separates the steps, so time a rank spends waiting for a slower one counts in the
    // step where it waits. Compare the rows of all ranks before blaming one.
    double start = MPI_Wtime();
    quorin::mpi::DistributedFlow flow = quorin::mpi::readDistributedFlow(ranks, argv[1]);
    mine.readSeconds = MPI_Wtime() - start;
    start = MPI_Wtime();
    quorin::mpi::aggregateArcs(ranks, flow);
    mine.aggregateSeconds = MPI_Wtime() - start;
    start = MPI_Wtime();
    quorin::mpi::labelComponents(ranks, flow);
    mine.componentSeconds = MPI_Wtime() - start;
    mine.vertices = flow.vertexEnd - flow.vertexBegin;
    mine.arcs = static_cast<std::int64_t>(flow.fileHeads.size());
    mine.solveArcs = static_cast<std::int64_t>(flow.heads.size());
    mine.split = flow.readByLeader ? 0 : 1;
    components = flow.componentCount;
  } catch (const quorin::RunEnded& end) {
    MPI_Finalize();
    return end.status;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in KiB and is the highest resident size since the process started, so it
  // covers the MPI library's own memory as well as the three steps.
  mine.peakKiB = usage.ru_maxrss;
  mine.bytesSent = quorin::mpi::itemBytesSent();
  // Every rank sizes the table, but MPI_Gather fills it only on rank 0, the root named in the
  // call. Elsewhere it keeps its default entries.
  std::vector<Figures> all(static_cast<std::size_t>(ranks.size));
  MPI_Gather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, 0, ranks.comm);
  if (ranks.leader()) {
    std::printf("ranks %d, components %d\n", ranks.size, components);
    std::printf("rank  vertices      arcs  solve-arcs  read-s  aggregate-s  components-s  sent-bytes  peak-KiB  split\n");
    for (int r = 0; r < ranks.size; ++r) {
      const Figures& f = all[static_cast<std::size_t>(r)];
      std::printf("%4d %9lld %9lld %11lld %7.2f %12.2f %13.2f %11llu %9ld %6d\n", r,
                  static_cast<long long>(f.vertices), static_cast<long long>(f.arcs),
                  static_cast<long long>(f.solveArcs), f.readSeconds, f.aggregateSeconds, f.componentSeconds,
                  static_cast<unsigned long long>(f.bytesSent), f.peakKiB, f.split);
    }
  }
  MPI_Finalize();
  return 0;
}
