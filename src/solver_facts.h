// What the solver did for one component, for the results of a run.  A plain
// value with no solver types in it, so that every solving method can report
// itself by adding a name of its own.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quorin {

// How a solve ended.  converged: the potentials are the solution (a direct
// method that succeeded, an iteration that reached its tolerance).
// notConverged: the iteration stopped above its tolerance, and the
// potentials are approximate.  failed: the solver could not produce a
// usable answer (an error of the solver library, a residual that is not a
// number).
enum class SolveStatus { converged, notConverged, failed };

struct SolverFacts {
  SolverFacts() = default;
  SolverFacts(std::string name, std::optional<double> finalResidual, int iterationCount,
              SolveStatus verdict = SolveStatus::converged, std::string verdictMessage = {})
      : method(std::move(name)),
        residual(finalResidual),
        iterations(iterationCount),
        status(verdict),
        message(std::move(verdictMessage)) {}

  // The method that produced the potentials: "complete" (closed form of a
  // complete aggregated graph), "dense" (dense LDLT), "spanning-tree" (exact
  // along a tree), "cholesky" (sparse factorisation), "conjugate-gradient",
  // "amg" (multigrid-preconditioned conjugate gradients), "cycle" (the
  // tree-based cycle method), "distributed" (the correction system solved by
  // an external, distributed solver: quorin-mpi's hypre).  A new method adds
  // its own name.
  std::string method;
  // |b - L x| / |b| of the last system solved, for iterative methods only.
  std::optional<double> residual;
  // Iterations of an iterative method, all attempts; 0 for direct methods.
  int iterations = 0;
  // The verdict on the solve, and what went wrong when it did not converge:
  // a clause such as "relative residual 3.1e-05 after 40 iterations", empty
  // when it converged.
  SolveStatus status = SolveStatus::converged;
  std::string message;
};

// The line a component that did not converge gets on standard error, in
// the report's numbering; empty when it converged.
std::string verdictLine(int component, const SolverFacts& facts);

}  // namespace quorin
