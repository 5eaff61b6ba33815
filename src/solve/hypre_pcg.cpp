// hypre's conjugate gradients and the objects they work on, owned and
// checked (see hypre_pcg.h).
#ifdef QUORIN_HAVE_HYPRE

#include "solve/hypre_pcg.h"

#include <HYPRE_krylov.h>

#include <type_traits>

#include "solve/laplace_solver.h"

namespace quorin {
namespace {

static_assert(std::is_same<HYPRE_Int, int>::value, "hypre must be built with 32-bit indices");
static_assert(std::is_same<HYPRE_BigInt, int>::value, "hypre must be built with 32-bit indices");
static_assert(std::is_same<HYPRE_Real, double>::value, "hypre must be built in double precision");

// The multigrid settings, measured on grounded grid Laplacians of 10^6 to
// 9 x 10^6 vertices (docs/benchmarks.md).  They are hypre's recommended
// settings for scalar elliptic problems; every one was compared against its
// alternatives there.
struct BoomerAmgSettings {
  // HMIS coarsening: coarse levels with few nonzeros per row, so that the
  // hierarchy costs little over the matrix itself (PMIS, 8, converges more
  // slowly; Ruge-Stueben, 0..3, builds denser coarse levels).
  int coarsening = 10;
  // Extended+i interpolation, the companion of HMIS: keeps the iteration
  // count flat as the grid grows ...
  int interpolation = 6;
  // ... truncated to at most 4 entries per row, which bounds the fill of the
  // coarse operators.
  int interpolationEntries = 4;
  // Hybrid symmetric Gauss-Seidel as smoother: symmetric, as a conjugate
  // gradient preconditioner must be; one sweep down and one up.
  int relaxation = 6;
  int sweeps = 1;
  // 0.25 suits two-dimensional problems, the typical crawling component.
  double strongThreshold = 0.25;
};

void configureBoomerAmg(HYPRE_Solver amg) {
  const BoomerAmgSettings settings;
  checkHypre(HYPRE_BoomerAMGSetPrintLevel(amg, 0), "BoomerAMGSetPrintLevel");
  checkHypre(HYPRE_BoomerAMGSetCoarsenType(amg, settings.coarsening), "BoomerAMGSetCoarsenType");
  checkHypre(HYPRE_BoomerAMGSetInterpType(amg, settings.interpolation), "BoomerAMGSetInterpType");
  checkHypre(HYPRE_BoomerAMGSetPMaxElmts(amg, settings.interpolationEntries), "BoomerAMGSetPMaxElmts");
  checkHypre(HYPRE_BoomerAMGSetRelaxType(amg, settings.relaxation), "BoomerAMGSetRelaxType");
  checkHypre(HYPRE_BoomerAMGSetNumSweeps(amg, settings.sweeps), "BoomerAMGSetNumSweeps");
  checkHypre(HYPRE_BoomerAMGSetStrongThreshold(amg, settings.strongThreshold), "BoomerAMGSetStrongThreshold");
  // As a preconditioner: one V-cycle per application, no tolerance of its own.
  checkHypre(HYPRE_BoomerAMGSetTol(amg, 0.0), "BoomerAMGSetTol");
  checkHypre(HYPRE_BoomerAMGSetMaxIter(amg, 1), "BoomerAMGSetMaxIter");
}

}  // namespace

void checkHypre(HYPRE_Int code, const char* what) {
  if (code == 0 || HYPRE_CheckError(code, HYPRE_ERROR_CONV)) return;
  HYPRE_ClearAllErrors();
  throw HypreError(std::string("hypre failed in ") + what);
}

HypreMatrix::HypreMatrix(MPI_Comm comm, HYPRE_BigInt lo, HYPRE_BigInt hi, const HYPRE_Int* sizes,
                         const HYPRE_BigInt* rows, const HYPRE_BigInt* columns, const double* values,
                         const HypreRowSplit* split) {
  checkHypre(HYPRE_IJMatrixCreate(comm, lo, hi, lo, hi, ij_.out()), "IJMatrixCreate");
  checkHypre(HYPRE_IJMatrixSetObjectType(ij_.get(), HYPRE_PARCSR), "IJMatrixSetObjectType");
  if (split != nullptr) {
    checkHypre(HYPRE_IJMatrixSetDiagOffdSizes(ij_.get(), split->diagonal, split->offDiagonal),
               "IJMatrixSetDiagOffdSizes");
  } else {
    checkHypre(HYPRE_IJMatrixSetRowSizes(ij_.get(), sizes), "IJMatrixSetRowSizes");
  }
  checkHypre(HYPRE_IJMatrixInitialize(ij_.get()), "IJMatrixInitialize");
  const HYPRE_Int count = hi - lo + 1;
  if (count > 0)
    checkHypre(HYPRE_IJMatrixSetValues(ij_.get(), count, const_cast<HYPRE_Int*>(sizes), rows, columns, values),
               "IJMatrixSetValues");
  checkHypre(HYPRE_IJMatrixAssemble(ij_.get()), "IJMatrixAssemble");
  void* object = nullptr;
  checkHypre(HYPRE_IJMatrixGetObject(ij_.get(), &object), "IJMatrixGetObject");
  par_ = static_cast<HYPRE_ParCSRMatrix>(object);
}

HypreVector::HypreVector(MPI_Comm comm, HYPRE_BigInt lo, HYPRE_BigInt hi, const HYPRE_BigInt* rows,
                         const double* values) {
  checkHypre(HYPRE_IJVectorCreate(comm, lo, hi, ij_.out()), "IJVectorCreate");
  checkHypre(HYPRE_IJVectorSetObjectType(ij_.get(), HYPRE_PARCSR), "IJVectorSetObjectType");
  checkHypre(HYPRE_IJVectorInitialize(ij_.get()), "IJVectorInitialize");
  const HYPRE_Int count = hi - lo + 1;
  if (count > 0) checkHypre(HYPRE_IJVectorSetValues(ij_.get(), count, rows, values), "IJVectorSetValues");
  checkHypre(HYPRE_IJVectorAssemble(ij_.get()), "IJVectorAssemble");
  void* object = nullptr;
  checkHypre(HYPRE_IJVectorGetObject(ij_.get(), &object), "IJVectorGetObject");
  par_ = static_cast<HYPRE_ParVector>(object);
}

void HypreVector::values(HYPRE_Int count, const HYPRE_BigInt* rows, double* out) const {
  if (count > 0) checkHypre(HYPRE_IJVectorGetValues(ij_.get(), count, rows, out), "IJVectorGetValues");
}

HyprePcg::HyprePcg(MPI_Comm comm, const HyprePcgSettings& settings) : settings_(settings) {
  checkHypre(HYPRE_ParCSRPCGCreate(comm, pcg_.out()), "ParCSRPCGCreate");
  checkHypre(HYPRE_PCGSetMaxIter(pcg_.get(), settings.maxIterations), "PCGSetMaxIter");
  checkHypre(HYPRE_PCGSetTol(pcg_.get(), settings.tolerance), "PCGSetTol");
  checkHypre(HYPRE_PCGSetTwoNorm(pcg_.get(), 1), "PCGSetTwoNorm");  // |r| <= tolerance |b|, Euclidean
  checkHypre(HYPRE_PCGSetPrintLevel(pcg_.get(), 0), "PCGSetPrintLevel");
  checkHypre(HYPRE_PCGSetLogging(pcg_.get(), 0), "PCGSetLogging");
  if (settings.preconditioner == HyprePreconditioner::boomerAmg) {
    checkHypre(HYPRE_BoomerAMGCreate(amg_.out()), "BoomerAMGCreate");
    configureBoomerAmg(amg_.get());
    checkHypre(HYPRE_PCGSetPrecond(pcg_.get(), reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                                   reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), amg_.get()),
               "PCGSetPrecond");
  } else {
    checkHypre(HYPRE_PCGSetPrecond(pcg_.get(), reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScale),
                                   reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_ParCSRDiagScaleSetup), nullptr),
               "PCGSetPrecond");
  }
}

HyprePcgResult HyprePcg::solve(const HypreMatrix& a, const HypreVector& b, HypreVector& x) {
  checkHypre(HYPRE_ParCSRPCGSetup(pcg_.get(), a.par(), b.par(), x.par()), "ParCSRPCGSetup");
  const HYPRE_Int code = HYPRE_ParCSRPCGSolve(pcg_.get(), a.par(), b.par(), x.par());
  // Not converging within the limit is an answer: the flag is read here and
  // cleared, not left for the next call to report.
  HYPRE_ClearAllErrors();
  HyprePcgResult result;
  checkHypre(HYPRE_PCGGetNumIterations(pcg_.get(), &result.iterations), "PCGGetNumIterations");
  checkHypre(HYPRE_PCGGetFinalRelativeResidualNorm(pcg_.get(), &result.residual),
             "PCGGetFinalRelativeResidualNorm");
  if (code != 0 && !HYPRE_CheckError(code, HYPRE_ERROR_CONV)) {
    result.status = SolveStatus::failed;
    result.message = "hypre failed in ParCSRPCGSolve";
  } else if (code == 0 && result.residual <= settings_.tolerance) {
    result.status = SolveStatus::converged;
  } else {
    result.status = SolveStatus::notConverged;
    result.message = notConvergedMessage(result.residual, result.iterations, settings_.tolerance);
  }
  return result;
}

}  // namespace quorin

#endif
