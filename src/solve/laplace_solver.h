// Least-squares potentials of one connected component from its Laplacian
// equation L x = b.  Small components use a dense LDLT (the reference
// method); larger ones a sparse path that picks, from cheap facts about the
// component, between a sparse Cholesky factorisation and Jacobi-preconditioned
// conjugate gradients, so that neither can run away in time or memory.
// Eigen stays out of this header.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "incidence.h"
#include "solver_facts.h"

namespace quorin {

// spanningTree: the component is a tree, solved exactly by integrating the
// flow along it, with no system to solve.  multigrid: conjugate gradients
// preconditioned by algebraic multigrid (src/solve/amg_solver.h).  external:
// the correction system went to LaplaceSettings::external.
enum class LaplaceMethod { dense, spanningTree, cholesky, conjugateGradient, multigrid, external };

// The grounded correction system of a component of n vertices, handed to an
// external solver: the Laplacian with the row and column of one vertex
// removed, n - 1 rows in compressed form (symmetric, both triangles stored,
// so rows and columns are alike), and its right-hand side.
struct GroundedSystem {
  int rows;
  const int* rowStart;  // rows + 1 entries
  const int* columns;   // rowStart[rows] entries, ascending within a row
  const double* values;
  const double* rhs;    // rows entries
};

// What an external solver returns: the n - 1 grounded values, its
// iterations, the relative residual |b - L x| / |b| it reached, and its
// verdict (with a message when it did not converge).
struct ExternalSolution {
  std::vector<double> values;
  int iterations = 0;
  double residual = 0.0;
  SolveStatus status = SolveStatus::converged;
  std::string message;
};

// The name a method is reported by in the results of a run.
const char* methodName(LaplaceMethod method);

// The sparse Cholesky factorisations this build can use: CHOLMOD where it
// is installed, and Eigen's simplicial LDLT always.  preferred: the best
// one built (CHOLMOD if built).
enum class CholeskyBackend { preferred, cholmod, eigen };

// The backends built into this program, best first.
std::vector<CholeskyBackend> builtCholeskyBackends();

// What a solve that stopped above its tolerance says of itself, e.g.
// "relative residual 3.1e-05 after 40 iterations (tolerance 1e-12)".
std::string notConvergedMessage(double residual, int iterations, double tolerance);

struct LaplaceSettings {
  // Components of at most this many vertices use the dense LDLT: measured,
  // the sparse path overtakes it near 120 vertices on random graphs, grids
  // and paths alike, and is several times faster from 200 on.
  int denseLimit = 120;
  // Conjugate gradients run at least this many iterations before their rate
  // of convergence decides between going on and a factorisation ...
  int probeIterations = 10;
  // ... which is preferred once the rate predicts more iterations than this.
  int iterationBudget = 200;
  // Components with at most arcs <= vertices * (1 + treeLikeSlack) are nearly
  // trees: the factorisation has little fill, so it is tried first.
  double treeLikeSlack = 0.125;
  // Largest factor (nonzeros below the diagonal) a factorisation may build:
  // about 12 bytes each.  Beyond it the iteration runs to convergence.
  std::size_t factorLimit = 80'000'000;
  // Components on which the iteration crawls use multigrid instead of the
  // factorisation from this many vertices on, where multigrid is built in:
  // on grids it overtakes the factorisation between 360,000 and 490,000.
  int multigridMinVertices = 400'000;
  // Conjugate gradients (plain or with multigrid) stop once
  // |b - L x| <= tolerance * |b|.
  double tolerance = 1e-12;
  // For tests and measurements: a forced method (cholesky,
  // conjugateGradient or multigrid; any other counts as none) skips the
  // choice (in solveLaplacian also the dense method of small components).
  // Forcing multigrid where it is not built in iterates without it.
  std::optional<LaplaceMethod> forced;
  // At most this many iterations per run of conjugate gradients (plain or
  // with multigrid); 0: as many as the method allows.  An iteration stopped
  // by it where no other method follows leaves the solve notConverged.
  int maxIterations = 0;
  // The factorisation used where the choice factorises.
  CholeskyBackend cholesky = CholeskyBackend::preferred;
  // When set, the correction systems of components of at least
  // externalMinVertices vertices go to it instead of the choice above; it
  // solves them to `tolerance`.
  std::function<ExternalSolution(const GroundedSystem&)> external;
  int externalMinVertices = 0;
};

// How a component was solved.  status is converged after a direct method
// (dense, spanning tree, a factorisation that succeeded) and after an
// iteration that reached the tolerance; notConverged when the last method
// tried stopped above it (message: notConvergedMessage); failed when the
// residual is not a number or the external solver failed.
struct LaplaceOutcome {
  LaplaceMethod method = LaplaceMethod::dense;
  int iterations = 0;              // conjugate-gradient iterations, all attempts
  std::size_t factorNonzeros = 0;  // of the factor, when one was analysed
  double residual = 0.0;           // |b - L z| / |b| of the system solved for the correction z
  SolveStatus status = SolveStatus::converged;
  std::string message;  // empty when converged
};

// The probe's rule, shared by every conjugate-gradient solve that may switch
// method: after k = best.size() - 1 >= 1 steps whose smallest residual norms
// after 0..k steps are `best`, whether the recent rate of convergence
// predicts more than `budget` steps in all to bring the residual to `target`.
bool predictsCrawl(const std::vector<double>& best, double target, int budget);

// Vertices are 0..n-1 of a connected graph; arc k runs from tails[k] to
// heads[k] and carries values[k], the wanted potential difference of its
// head over its tail (parallel arcs count once each, an arc from a vertex to
// itself adds nothing).  Returns the least-squares potentials, shifted to
// zero mean.  The sparse path integrates the flow along a spanning tree and
// solves the Laplacian equation only for the correction the other arcs ask,
// so that the potentials keep their digits however ill-conditioned the
// Laplacian is.
std::vector<double> solveLaplacian(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                   const std::vector<double>& values, const LaplaceSettings& settings = {},
                                   LaplaceOutcome* outcome = nullptr);

// A graph by incidence: the arcs at vertex v are arcs[start[v] .. start[v + 1]),
// whose arc indices index tails, heads and values (as in solveLaplacian).
struct IncidenceView {
  const std::size_t* start;
  const IncidentArc* arcs;
  const int* tails;
  const int* heads;
  const double* values;
};

// The sparse path of solveLaplacian on one connected component of a larger
// graph: `vertices` are its vertices (no other vertex may be reachable from
// them) and `arcs` its arcs, and the potentials come back in the order of
// `vertices`.  The flow is
// integrated from the last of them, breadth-first, and the component is
// numbered in that order for the solve.  `position` is scratch by vertex of
// the whole graph: -1 everywhere on entry, and so again on return.
std::vector<double> solveComponentLaplacian(const IncidenceView& graph, const std::vector<int>& vertices,
                                            const std::vector<int>& arcs, std::vector<int>& position,
                                            const LaplaceSettings& settings = {}, LaplaceOutcome* outcome = nullptr);

// The dense LDLT of the full singular Laplacian, as the solver uses for
// small components; the reference for the sparse path.
std::vector<double> solveLaplacianDense(int n, const std::vector<int>& tails, const std::vector<int>& heads,
                                        const std::vector<double>& values);

}  // namespace quorin
