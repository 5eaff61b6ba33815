#!/usr/bin/env bash
# Sets up, builds (Release, warnings as errors) and runs every test.
# Extra arguments are CMake options and win over the defaults, e.g.
#   BUILD_DIR=build-asan scripts/test.sh -DQUORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_build_deps gtest
configure_and_build "${QUORIN_CMAKE_FLAGS[@]}" -DBUILD_TESTING=ON "$@"
cd "$BUILD_DIR"
# QUORIN_TEST_RETRY=1 runs the tests that failed once more, alone: in the
# sanitizer build LeakSanitizer's own tracer may crash at exit ("Tracer
# caught signal 11") when MPI's runtime threads, started by the multigrid
# tests, are about.  A test that fails for a reason of its own fails again.
if [ "${QUORIN_TEST_RETRY:-0}" = 1 ]; then
  ctest --output-on-failure -j "$JOBS" || ctest --output-on-failure --rerun-failed
else
  ctest --output-on-failure -j "$JOBS"
fi
