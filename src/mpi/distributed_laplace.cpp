#include "mpi/distributed_laplace.h"

#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "solve/amg_preconditioner.h"

namespace quorin::mpi {
namespace {

// What every rank needs to know before its rows arrive.
struct SolveHeader {
  std::int64_t rows;
  double tolerance;
  int jacobiBudget;
};

// Rows [firstRow(p), firstRow(p + 1)) belong to rank p.
std::int64_t firstRow(std::int64_t rows, int rank, int size) { return rows * rank / size; }

void check(HYPRE_Int code, const char* what) {
  if (code != 0 && !HYPRE_CheckError(code, HYPRE_ERROR_CONV))
    throw std::runtime_error(std::string("hypre failed in ") + what);
}

// The rows of the grounded Laplacian as lists of neighbours, built on rank
// 0: row i lists the other end of every arc at vertex i, the grounded vertex
// (number rows) included, so that the list's length is i's degree.
struct NeighbourRows {
  std::vector<int> counts;       // by row
  std::vector<int> neighbours;   // row by row
};

NeighbourRows neighbourRows(const GroundedSystem& system) {
  const int ground = system.n - 1;
  NeighbourRows rows;
  rows.counts.assign(static_cast<std::size_t>(ground), 0);
  for (std::size_t k = 0; k < system.tails.size(); ++k) {
    const int t = system.tails[k];
    const int h = system.heads[k];
    if (t == h) continue;
    if (t != ground) ++rows.counts[t];
    if (h != ground) ++rows.counts[h];
  }
  std::vector<std::size_t> next(static_cast<std::size_t>(ground) + 1, 0);
  for (int i = 0; i < ground; ++i) next[i + 1] = next[i] + static_cast<std::size_t>(rows.counts[i]);
  rows.neighbours.resize(next.back());
  for (std::size_t k = 0; k < system.tails.size(); ++k) {
    const int t = system.tails[k];
    const int h = system.heads[k];
    if (t == h) continue;
    if (t != ground) rows.neighbours[next[t]++] = h;
    if (h != ground) rows.neighbours[next[h]++] = t;
  }
  return rows;
}

// This rank's block of rows: neighbour counts, neighbours and right-hand side.
struct RowBlock {
  std::int64_t first = 0;
  std::vector<int> counts;
  std::vector<int> neighbours;
  std::vector<double> rhs;
};

// Scatters the blocks from rank 0 (which passes the system) to every rank.
RowBlock scatterRows(const Ranks& ranks, const SolveHeader& header, const GroundedSystem* system,
                     Traffic* traffic) {
  RowBlock block;
  block.first = firstRow(header.rows, ranks.rank, ranks.size);
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<int> rowCounts(size);
  std::vector<int> rowStarts(size);
  std::vector<int> entryCounts(size);
  std::vector<int> entryStarts(size);
  NeighbourRows rows;
  if (ranks.leader()) {
    rows = neighbourRows(*system);
    std::size_t entry = 0;
    for (int p = 0; p < ranks.size; ++p) {
      const std::int64_t lo = firstRow(header.rows, p, ranks.size);
      const std::int64_t hi = firstRow(header.rows, p + 1, ranks.size);
      rowStarts[p] = static_cast<int>(lo);
      rowCounts[p] = static_cast<int>(hi - lo);
      entryStarts[p] = static_cast<int>(entry);
      for (std::int64_t r = lo; r < hi; ++r) entry += static_cast<std::size_t>(rows.counts[r]);
      entryCounts[p] = static_cast<int>(entry - static_cast<std::size_t>(entryStarts[p]));
      if (p != 0 && traffic != nullptr)
        traffic->bytesSent += static_cast<std::uint64_t>(rowCounts[p]) * (sizeof(int) + sizeof(double)) +
                              static_cast<std::uint64_t>(entryCounts[p]) * sizeof(int);
    }
  }
  int myRows = 0;
  int myEntries = 0;
  MPI_Scatter(rowCounts.data(), 1, MPI_INT, &myRows, 1, MPI_INT, 0, ranks.comm);
  MPI_Scatter(entryCounts.data(), 1, MPI_INT, &myEntries, 1, MPI_INT, 0, ranks.comm);
  block.counts.resize(static_cast<std::size_t>(myRows));
  block.rhs.resize(static_cast<std::size_t>(myRows));
  block.neighbours.resize(static_cast<std::size_t>(myEntries));
  const double* rhs = ranks.leader() ? system->rhs.data() : nullptr;
  MPI_Scatterv(rows.counts.data(), rowCounts.data(), rowStarts.data(), MPI_INT, block.counts.data(),
               myRows, MPI_INT, 0, ranks.comm);
  MPI_Scatterv(rhs, rowCounts.data(), rowStarts.data(), MPI_DOUBLE, block.rhs.data(), myRows,
               MPI_DOUBLE, 0, ranks.comm);
  MPI_Scatterv(rows.neighbours.data(), entryCounts.data(), entryStarts.data(), MPI_INT,
               block.neighbours.data(), myEntries, MPI_INT, 0, ranks.comm);
  return block;
}

// The block's rows in hypre's form: per row the diagonal (the degree) and
// one entry per distinct neighbour other than the grounded vertex (minus the
// number of arcs to it).
struct MatrixRows {
  std::vector<HYPRE_BigInt> rows;
  std::vector<HYPRE_Int> sizes;
  std::vector<HYPRE_Int> diagonalSizes;
  std::vector<HYPRE_Int> offDiagonalSizes;
  std::vector<HYPRE_BigInt> columns;
  std::vector<double> values;
};

MatrixRows matrixRows(RowBlock& block, std::int64_t groundRow) {
  MatrixRows m;
  const std::int64_t last = block.first + static_cast<std::int64_t>(block.counts.size());
  m.columns.reserve(block.neighbours.size() + block.counts.size());
  m.values.reserve(block.neighbours.size() + block.counts.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < block.counts.size(); ++i) {
    const auto row = static_cast<HYPRE_BigInt>(block.first + static_cast<std::int64_t>(i));
    int* first = block.neighbours.data() + at;
    int* end = first + block.counts[i];
    at += static_cast<std::size_t>(block.counts[i]);
    std::sort(first, end);
    const std::size_t start = m.columns.size();
    m.columns.push_back(row);
    m.values.push_back(static_cast<double>(block.counts[i]));
    HYPRE_Int diagonal = 1;
    for (const int* c = first; c < end; ++c) {
      if (*c == groundRow) continue;
      if (c != first && *(c - 1) == *c) {
        m.values.back() -= 1.0;
        continue;
      }
      m.columns.push_back(*c);
      m.values.push_back(-1.0);
      if (*c >= block.first && *c < last) ++diagonal;
    }
    const auto size = static_cast<HYPRE_Int>(m.columns.size() - start);
    m.rows.push_back(row);
    m.sizes.push_back(size);
    m.diagonalSizes.push_back(diagonal);
    m.offDiagonalSizes.push_back(size - diagonal);
  }
  return m;
}

// Owns the hypre objects of one solve.
class HypreSystem {
 public:
  HypreSystem(const Ranks& ranks, RowBlock& block, std::int64_t rows) {
    const auto lo = static_cast<HYPRE_BigInt>(block.first);
    const auto hi = static_cast<HYPRE_BigInt>(block.first + static_cast<std::int64_t>(block.counts.size()) - 1);
    MatrixRows m = matrixRows(block, rows);
    check(HYPRE_IJMatrixCreate(ranks.comm, lo, hi, lo, hi, &matrix_), "IJMatrixCreate");
    check(HYPRE_IJMatrixSetObjectType(matrix_, HYPRE_PARCSR), "IJMatrixSetObjectType");
    check(HYPRE_IJMatrixSetDiagOffdSizes(matrix_, m.diagonalSizes.data(), m.offDiagonalSizes.data()),
          "IJMatrixSetDiagOffdSizes");
    check(HYPRE_IJMatrixInitialize(matrix_), "IJMatrixInitialize");
    if (!m.rows.empty())
      check(HYPRE_IJMatrixSetValues(matrix_, static_cast<HYPRE_Int>(m.rows.size()), m.sizes.data(),
                                    m.rows.data(), m.columns.data(), m.values.data()),
            "IJMatrixSetValues");
    check(HYPRE_IJMatrixAssemble(matrix_), "IJMatrixAssemble");
    void* object = nullptr;
    check(HYPRE_IJMatrixGetObject(matrix_, &object), "IJMatrixGetObject");
    parMatrix_ = static_cast<HYPRE_ParCSRMatrix>(object);
    rhs_ = makeVector(ranks, lo, hi, m.rows, block.rhs, &parRhs_);
    const std::vector<double> zeros(block.rhs.size(), 0.0);
    solution_ = makeVector(ranks, lo, hi, m.rows, zeros, &parSolution_);
    rowNumbers_ = std::move(m.rows);
  }
  HypreSystem(const HypreSystem&) = delete;
  HypreSystem& operator=(const HypreSystem&) = delete;
  ~HypreSystem() {
    HYPRE_IJVectorDestroy(solution_);
    HYPRE_IJVectorDestroy(rhs_);
    HYPRE_IJMatrixDestroy(matrix_);
  }

  // Conjugate gradients from the current solution, at most `limit`
  // iterations, with Jacobi (amg false) or one BoomerAMG V-cycle per step.
  // Returns whether the tolerance was reached; adds the iterations and
  // gives the relative residual reached.
  bool iterate(const Ranks& ranks, double tolerance, int limit, bool amg, int& iterations, double& residual) {
    HYPRE_Solver pcg = nullptr;
    HYPRE_Solver preconditioner = nullptr;
    check(HYPRE_ParCSRPCGCreate(ranks.comm, &pcg), "ParCSRPCGCreate");
    HYPRE_PCGSetTol(pcg, tolerance);
    HYPRE_PCGSetTwoNorm(pcg, 1);
    HYPRE_PCGSetMaxIter(pcg, limit);
    HYPRE_PCGSetPrintLevel(pcg, 0);
    if (amg) {
      HYPRE_BoomerAMGCreate(&preconditioner);
      configureMultigridPreconditioner(preconditioner);
      HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                          reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), preconditioner);
    } else {
      HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScale),
                          reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScaleSetup), nullptr);
    }
    check(HYPRE_ParCSRPCGSetup(pcg, parMatrix_, parRhs_, parSolution_), "ParCSRPCGSetup");
    HYPRE_ParCSRPCGSolve(pcg, parMatrix_, parRhs_, parSolution_);
    HYPRE_ClearAllErrors();  // not converging within the limit is an answer here
    HYPRE_Int done = 0;
    HYPRE_Int steps = 0;
    HYPRE_PCGGetConverged(pcg, &done);
    HYPRE_PCGGetNumIterations(pcg, &steps);
    HYPRE_PCGGetFinalRelativeResidualNorm(pcg, &residual);
    iterations += steps;
    HYPRE_ParCSRPCGDestroy(pcg);
    if (preconditioner != nullptr) HYPRE_BoomerAMGDestroy(preconditioner);
    return done != 0;
  }

  std::vector<double> localSolution() {
    std::vector<double> values(rowNumbers_.size());
    if (!values.empty())
      check(HYPRE_IJVectorGetValues(solution_, static_cast<HYPRE_Int>(values.size()), rowNumbers_.data(),
                                    values.data()),
            "IJVectorGetValues");
    return values;
  }

 private:
  static HYPRE_IJVector makeVector(const Ranks& ranks, HYPRE_BigInt lo, HYPRE_BigInt hi,
                                   std::vector<HYPRE_BigInt>& rows, const std::vector<double>& values,
                                   HYPRE_ParVector* parallel) {
    HYPRE_IJVector vector = nullptr;
    check(HYPRE_IJVectorCreate(ranks.comm, lo, hi, &vector), "IJVectorCreate");
    check(HYPRE_IJVectorSetObjectType(vector, HYPRE_PARCSR), "IJVectorSetObjectType");
    check(HYPRE_IJVectorInitialize(vector), "IJVectorInitialize");
    if (!rows.empty())
      check(HYPRE_IJVectorSetValues(vector, static_cast<HYPRE_Int>(rows.size()), rows.data(), values.data()),
            "IJVectorSetValues");
    check(HYPRE_IJVectorAssemble(vector), "IJVectorAssemble");
    void* object = nullptr;
    check(HYPRE_IJVectorGetObject(vector, &object), "IJVectorGetObject");
    *parallel = static_cast<HYPRE_ParVector>(object);
    return vector;
  }

  HYPRE_IJMatrix matrix_ = nullptr;
  HYPRE_ParCSRMatrix parMatrix_ = nullptr;
  HYPRE_IJVector rhs_ = nullptr;
  HYPRE_ParVector parRhs_ = nullptr;
  HYPRE_IJVector solution_ = nullptr;
  HYPRE_ParVector parSolution_ = nullptr;
  std::vector<HYPRE_BigInt> rowNumbers_;
};

std::vector<double> gatherSolution(const Ranks& ranks, const std::vector<double>& local, std::int64_t rows,
                                   Traffic* traffic) {
  const auto size = static_cast<std::size_t>(ranks.size);
  std::vector<int> counts(size);
  std::vector<int> starts(size);
  for (int p = 0; p < ranks.size; ++p) {
    starts[p] = static_cast<int>(firstRow(rows, p, ranks.size));
    counts[p] = static_cast<int>(firstRow(rows, p + 1, ranks.size) - starts[p]);
    if (p != 0 && traffic != nullptr) traffic->bytesReceived += static_cast<std::uint64_t>(counts[p]) * sizeof(double);
  }
  std::vector<double> all(ranks.leader() ? static_cast<std::size_t>(rows) : 0);
  MPI_Gatherv(local.data(), static_cast<int>(local.size()), MPI_DOUBLE, all.data(), counts.data(),
              starts.data(), MPI_DOUBLE, 0, ranks.comm);
  return all;
}

}  // namespace

ExternalSolution solveGroundedOnRanks(const Ranks& ranks, const GroundedSystem* system, double tolerance,
                                      int jacobiBudget, Traffic* traffic) {
  SolveHeader header{};
  if (ranks.leader()) header = {static_cast<std::int64_t>(system->n) - 1, tolerance, jacobiBudget};
  MPI_Bcast(&header, sizeof header, MPI_BYTE, 0, ranks.comm);
  RowBlock block = scatterRows(ranks, header, system, traffic);
  std::vector<double> local;
  ExternalSolution solution;
  {
    HypreSystem hypre(ranks, block, header.rows);
    std::vector<int>().swap(block.neighbours);
    int jacobi = 0;
    int amg = 0;
    // Conjugate gradients end in at most n steps in exact arithmetic.
    const auto fullBudget = static_cast<int>(std::min<std::int64_t>(4 * header.rows + 1000, 1 << 30));
    if (!hypre.iterate(ranks, header.tolerance, header.jacobiBudget, false, jacobi, solution.residual))
      hypre.iterate(ranks, header.tolerance, fullBudget, true, amg, solution.residual);
    solution.iterations = jacobi + amg;
    local = hypre.localSolution();
    if (traffic != nullptr) {
      ++traffic->solves;
      traffic->jacobiIterations += jacobi;
      traffic->amgIterations += amg;
    }
  }
  solution.values = gatherSolution(ranks, local, header.rows, traffic);
  return solution;
}

}  // namespace quorin::mpi
