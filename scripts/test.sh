#!/usr/bin/env bash
# Sets up, builds (Release, warnings as errors) and runs every test.
# Extra arguments are CMake options and win over the defaults, e.g.
#   BUILD_DIR=build-asan scripts/test.sh -DQUORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_build_deps
ensure_gtest
configure_and_build -DCMAKE_BUILD_TYPE=Release -DQUORIN_WERROR=ON -DQUORIN_TESTS=ON "$@"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
