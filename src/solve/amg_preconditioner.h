// quorin's multigrid preconditioner, for code that builds its own hypre
// solver (quorin-mpi's distributed one).  Brings hypre's types with it:
// include it only where hypre is used.
#pragma once

#include <HYPRE_parcsr_ls.h>

namespace quorin {

// Sets up a created BoomerAMG solver as the preconditioner of conjugate
// gradients with the settings measured for Laplacians (see amg_solver.cpp):
// one V-cycle per application, no tolerance of its own, printing nothing.
// Defined only in builds with hypre.
void configureMultigridPreconditioner(HYPRE_Solver amg);

}  // namespace quorin
