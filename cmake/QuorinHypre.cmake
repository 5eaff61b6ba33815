# hypre (algebraic multigrid) and the MPI it is built on, found once for
# every target that solves with it.  Defines the interface target
# quorin_hypre when both are found (link it, and QUORIN_HAVE_HYPRE is
# defined); without them quorin_hypre does not exist and the solvers do
# without multigrid.
if(TARGET quorin_hypre)
  return()
endif()

# The C interface of MPI through the C++ compiler: its C++ bindings are
# deprecated, and left out.
set(MPI_CXX_SKIP_MPICXX ON CACHE BOOL "Leave out the C++ bindings of MPI")
find_package(MPI QUIET COMPONENTS CXX)
find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre)
find_library(HYPRE_LIBRARY HYPRE)
if(MPI_CXX_FOUND AND HYPRE_INCLUDE_DIR AND HYPRE_LIBRARY)
  add_library(quorin_hypre INTERFACE)
  target_include_directories(quorin_hypre SYSTEM INTERFACE ${HYPRE_INCLUDE_DIR})
  target_link_libraries(quorin_hypre INTERFACE ${HYPRE_LIBRARY} MPI::MPI_CXX)
  target_compile_definitions(quorin_hypre INTERFACE QUORIN_HAVE_HYPRE)
else()
  message(STATUS "hypre or MPI not found: large grid-like components are factorised or iterated without multigrid")
endif()
