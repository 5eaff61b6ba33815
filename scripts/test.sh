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
ctest --output-on-failure -j "$JOBS"
