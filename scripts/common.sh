# shellcheck shell=bash
# Shared set-up for the scripts of this folder and for .ci/run; source it.
# Checks the build dependencies, installs those that are missing (Debian
# packages, through sudo only when not root), and configures and builds
# quorin.  Settings from the environment:
#   BUILD_DIR  build directory (default: build, under the source tree)
#   JOBS       parallel build jobs (default: 2)

QUORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$QUORIN_ROOT/build}
JOBS=${JOBS:-2}

# The settings both README commands build with: the same flags in the same
# build directory, so that the second command reuses what the first built.
# shellcheck disable=SC2034  # used by the scripts that source this file
QUORIN_CMAKE_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DQUORIN_WERROR=ON)

quorin_say() {
  echo "$(basename "$0"): $*" >&2
}

# Installs the given Debian packages, which the caller found missing.  Uses
# sudo only when not root; where nothing can install them, names them and
# ends the script with status 1.
install_packages() {
  [ $# -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      quorin_say "missing Debian packages: $*"
      quorin_say "install them as root (apt-get install $*) and run this again"
      exit 1
    fi
    as_root=(sudo)
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    quorin_say "missing: $* (Debian package names); install them and run this again"
    exit 1
  fi
  quorin_say "installing $* ..."
  if ! "${as_root[@]}" apt-get update -qq ||
     ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -qq --no-install-recommends "$@" >&2; then
    quorin_say "could not install $*"
    exit 1
  fi
}

# Prints, on one line, the Debian packages of the build tools that are not on
# the PATH.
missing_tools() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v "${CXX:-c++}" >/dev/null 2>&1 || missing+=(g++)
  if [ -z "${CMAKE_GENERATOR:-}" ]; then
    command -v make >/dev/null 2>&1 || missing+=(make)
  fi
  echo "${missing[*]}"
}

# Prints, on one line, the Debian packages of the libraries that CMake cannot
# find, asking
# CMake itself with the same requirements as the project (so libraries
# installed elsewhere and found through CMAKE_PREFIX_PATH count as present).
# With "gtest" as argument, GoogleTest is required as well.
missing_libraries() {
  local probe status=0
  probe=$(mktemp -d)
  cat >"$probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(quorin_probe LANGUAGES CXX)
find_package(Eigen3 3.4 QUIET NO_MODULE)
if(NOT Eigen3_FOUND)
  message(STATUS "missing-package: libeigen3-dev")
endif()
find_package(cxxopts 3.1 QUIET)
if(NOT cxxopts_FOUND)
  message(STATUS "missing-package: libcxxopts-dev")
endif()
find_library(CSV_LIBRARY csv)
find_path(CSV_INCLUDE_DIR csv.h)
if(NOT CSV_LIBRARY OR NOT CSV_INCLUDE_DIR)
  message(STATUS "missing-package: libcsv-dev")
endif()
# CHOLMOD factorises large components; an optimised BLAS makes it fast.
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
find_library(CHOLMOD_LIBRARY cholmod)
if(NOT CHOLMOD_LIBRARY OR NOT CHOLMOD_INCLUDE_DIR)
  message(STATUS "missing-package: libsuitesparse-dev")
endif()
find_library(OPENBLAS_LIBRARY NAMES openblas libopenblas.so.0)
if(NOT OPENBLAS_LIBRARY)
  message(STATUS "missing-package: libopenblas0-serial")
endif()
# hypre (with the MPI it is built on) solves large grid-like components by
# multigrid; found as the project finds it.
include(${QUORIN_ROOT}/cmake/QuorinHypre.cmake)
if(NOT TARGET quorin_hypre)
  message(STATUS "missing-package: libhypre-dev")
endif()
if(PROBE_GTEST)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(STATUS "missing-package: libgtest-dev")
  endif()
endif()
CMAKE
  local gtest=OFF
  [ "${1:-}" = gtest ] && gtest=ON
  cmake -S "$probe" -B "$probe/build" -DPROBE_GTEST=$gtest -DQUORIN_ROOT="$QUORIN_ROOT" \
    >"$probe/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$probe/log" >&2
    rm -rf "$probe"
    quorin_say "CMake could not configure a test project; see above"
    exit 1
  fi
  sed -n 's/^-- missing-package: //p' "$probe/log" | tr '\n' ' '
  rm -rf "$probe"
}

# Prints, on one line, the Debian packages the tests need beyond the build:
# Python 3 with numpy (the results read-back test).
missing_test_tools() {
  if [ ! -x /usr/bin/python3 ]; then
    echo "python3 python3-numpy"
  elif ! /usr/bin/python3 -c "import numpy" >/dev/null 2>&1; then
    echo "python3-numpy"
  fi
}

# Makes sure that quorin can be built: the tools first (the library check
# needs them), then the libraries.  "gtest" as argument: the tests as well.
ensure_build_deps() {
  local list missing=()
  read -ra missing <<<"$(missing_tools)"
  if [ "${1:-}" = gtest ]; then
    local more=()
    read -ra more <<<"$(missing_test_tools)"
    missing+=("${more[@]}")
  fi
  install_packages "${missing[@]}"
  list=$(missing_libraries "$@") || exit 1
  read -ra missing <<<"$list"
  [ ${#missing[@]} -eq 0 ] && return 0
  install_packages "${missing[@]}"
  list=$(missing_libraries "$@") || exit 1
  read -ra missing <<<"$list"
  if [ ${#missing[@]} -ne 0 ]; then
    quorin_say "CMake still cannot find what ${missing[*]} provides"
    exit 1
  fi
}

# Configures BUILD_DIR with the given CMake options and builds the targets
# named in BUILD_TARGETS (all when empty).  Build output goes to standard
# error, so that standard output carries only what quorin prints.
configure_and_build() {
  cmake -S "$QUORIN_ROOT" -B "$BUILD_DIR" --log-level=WARNING "$@" >&2
  local names=() targets=()
  read -ra names <<<"${BUILD_TARGETS:-}"
  [ ${#names[@]} -gt 0 ] && targets=(--target "${names[@]}")
  cmake --build "$BUILD_DIR" -j "$JOBS" "${targets[@]}" >&2
}

# Installs what the checks of quorin's pictures need (an XML parser, an SVG
# renderer, a headless browser, Python for reading the rendered PNG files,
# and a font to draw the names with), where it is missing.
ensure_picture_tools() {
  local missing=()
  command -v xmllint >/dev/null 2>&1 || missing+=(libxml2-utils)
  command -v rsvg-convert >/dev/null 2>&1 || missing+=(librsvg2-bin)
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  [ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || missing+=(fonts-dejavu-core)
  install_packages "${missing[@]}"
}

# Makes sure that quorin-mpi (-DQUORIN_MPI=ON) can be built and tested: MPI
# with its compiler wrapper and mpirun, hypre, and Python for the tests.
ensure_mpi_deps() {
  local missing=()
  command -v mpirun >/dev/null 2>&1 || missing+=(openmpi-bin)
  command -v mpicxx >/dev/null 2>&1 || missing+=(libopenmpi-dev)
  [ -n "$(find /usr/include /usr/local/include -maxdepth 2 -name HYPRE.h -print -quit 2>/dev/null)" ] ||
    missing+=(libhypre-dev)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  install_packages "${missing[@]}"
}
