// hypre's conjugate gradients, preconditioned by BoomerAMG or by Jacobi, on
// a communicator: MPI_COMM_SELF for quorin's multigrid (amg_solver.cpp), all
// ranks for quorin-mpi's distributed solve.  Every hypre object is owned by
// a holder that destroys it, and every error code of hypre is checked.
// Brings hypre's and MPI's types with it: include it only where hypre is
// used (builds with QUORIN_HAVE_HYPRE).
#pragma once

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include <stdexcept>
#include <string>

#include "solver_facts.h"

namespace quorin {

// An error reported by hypre.
class HypreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws HypreError naming `what` when `code` reports an error other than
// "did not converge" (HYPRE_ERROR_CONV), which is an answer, not an error.
// hypre's error flag is cleared before the throw, so that the next call
// does not report it again.
void checkHypre(HYPRE_Int code, const char* what);

// A hypre object, destroyed with its holder.
template <typename Object, HYPRE_Int (*destroy)(Object)>
class HypreOwned {
 public:
  HypreOwned() = default;
  HypreOwned(const HypreOwned&) = delete;
  HypreOwned& operator=(const HypreOwned&) = delete;
  ~HypreOwned() {
    if (object_ != nullptr) destroy(object_);  // nothing to do about an error here
  }
  Object* out() { return &object_; }
  Object get() const { return object_; }

 private:
  Object object_{};
};

// By row, how many entries of a matrix's rows lo..hi lie in its columns
// lo..hi (diagonal) and outside them (offDiagonal).
struct HypreRowSplit {
  const HYPRE_Int* diagonal;
  const HYPRE_Int* offDiagonal;
};

// This process's rows lo..hi of a square matrix distributed on a
// communicator, assembled through hypre's IJ interface into ParCSR form.
class HypreMatrix {
 public:
  // Row lo + i has sizes[i] entries, the next ones of `columns` and
  // `values`; rows[i] = lo + i.  hypre preallocates by `split`, or without
  // it (null) by the row sizes alone.
  HypreMatrix(MPI_Comm comm, HYPRE_BigInt lo, HYPRE_BigInt hi, const HYPRE_Int* sizes, const HYPRE_BigInt* rows,
              const HYPRE_BigInt* columns, const double* values, const HypreRowSplit* split = nullptr);
  HYPRE_ParCSRMatrix par() const { return par_; }

 private:
  HypreOwned<HYPRE_IJMatrix, HYPRE_IJMatrixDestroy> ij_;
  HYPRE_ParCSRMatrix par_ = nullptr;
};

// This process's rows lo..hi of a vector of the matrix's layout.
class HypreVector {
 public:
  // rows[i] = lo + i, with values[i]; hi - lo + 1 of each.
  HypreVector(MPI_Comm comm, HYPRE_BigInt lo, HYPRE_BigInt hi, const HYPRE_BigInt* rows, const double* values);
  HYPRE_ParVector par() const { return par_; }
  // The values of `count` rows, rows[i] = lo + i.
  void values(HYPRE_Int count, const HYPRE_BigInt* rows, double* out) const;

 private:
  HypreOwned<HYPRE_IJVector, HYPRE_IJVectorDestroy> ij_;
  HYPRE_ParVector par_ = nullptr;
};

enum class HyprePreconditioner {
  jacobi,     // the inverse of the diagonal
  boomerAmg,  // one BoomerAMG V-cycle with quorin's settings for Laplacians
};

struct HyprePcgSettings {
  double tolerance = 0.0;  // stop once |b - A x| <= tolerance |b| (Euclidean norms)
  int maxIterations = 0;
  HyprePreconditioner preconditioner = HyprePreconditioner::boomerAmg;
};

// The verdict of a solve: converged when the iteration's own relative
// residual met the tolerance, notConverged when it stopped at
// maxIterations above it (message: notConvergedMessage), failed when hypre
// reported an error while solving.
struct HyprePcgResult {
  SolveStatus status = SolveStatus::failed;
  std::string message;
  int iterations = 0;
  double residual = 0.0;  // relative, by the iteration's own residual
};

// hypre's PCG solver and its preconditioner, created on `comm` with
// `settings`; the only place that creates one.
class HyprePcg {
 public:
  HyprePcg(MPI_Comm comm, const HyprePcgSettings& settings);
  // Collective on the communicator.  Sets up for `a` (the preconditioner
  // too) and solves a x = b from the guess in x.  Throws HypreError when
  // setting up fails.
  HyprePcgResult solve(const HypreMatrix& a, const HypreVector& b, HypreVector& x);

 private:
  HyprePcgSettings settings_;
  // Destroyed after the solver that uses it.
  HypreOwned<HYPRE_Solver, HYPRE_BoomerAMGDestroy> amg_;
  HypreOwned<HYPRE_Solver, HYPRE_ParCSRPCGDestroy> pcg_;
};

}  // namespace quorin
