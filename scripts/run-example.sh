#!/usr/bin/env bash
# Sets up, builds and runs quorin on the bundled example flow file.
# Extra arguments go to quorin, e.g.  scripts/run-example.sh -w -s
# Builds with the same settings as scripts/test.sh in the same directory, so
# that either command reuses what the other built.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_build_deps
# A new build directory leaves the tests out, so that running the example
# does not need GoogleTest; a configured one keeps its setting.
testing=()
[ -f "$BUILD_DIR/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
BUILD_TARGETS=quorin configure_and_build "${QUORIN_CMAKE_FLAGS[@]}" "${testing[@]}"

cd "$QUORIN_ROOT"
exec -a quorin "$BUILD_DIR/src/quorin" -f examples/four_products.flow "$@"
