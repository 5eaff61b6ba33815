// What the solver did for one component, for the results of a run.  A plain
// value with no solver types in it, so that every solving method can report
// itself by adding a name of its own.
#pragma once

#include <optional>
#include <string>

namespace quorin {

struct SolverFacts {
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
};

}  // namespace quorin
