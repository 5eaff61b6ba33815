# Finds hypre (Debian: libhypre-dev), which ships no CMake package of its
# own, and defines the imported target HYPRE::HYPRE.  hypre is built on MPI:
# the target carries MPI's C interface, so find MPI first.
#   HYPRE_FOUND, HYPRE_INCLUDE_DIR, HYPRE_LIBRARY, HYPRE_VERSION
find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre)
find_library(HYPRE_LIBRARY NAMES HYPRE)
if(HYPRE_INCLUDE_DIR AND EXISTS ${HYPRE_INCLUDE_DIR}/HYPRE_config.h)
  file(STRINGS ${HYPRE_INCLUDE_DIR}/HYPRE_config.h version_line
       REGEX "^#define HYPRE_RELEASE_VERSION ")
  string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" HYPRE_VERSION "${version_line}")
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HYPRE REQUIRED_VARS HYPRE_LIBRARY HYPRE_INCLUDE_DIR
                                  VERSION_VAR HYPRE_VERSION)
if(HYPRE_FOUND AND NOT TARGET HYPRE::HYPRE)
  add_library(HYPRE::HYPRE UNKNOWN IMPORTED)
  set_target_properties(HYPRE::HYPRE PROPERTIES IMPORTED_LOCATION ${HYPRE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${HYPRE_INCLUDE_DIR})
  if(TARGET MPI::MPI_C)
    target_link_libraries(HYPRE::HYPRE INTERFACE MPI::MPI_C)
  elseif(TARGET MPI::MPI_CXX)
    target_link_libraries(HYPRE::HYPRE INTERFACE MPI::MPI_CXX)
  endif()
endif()
mark_as_advanced(HYPRE_INCLUDE_DIR HYPRE_LIBRARY)
