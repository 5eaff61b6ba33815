#!/usr/bin/env bash
# Sets up, builds and runs quorin on the bundled example flow file.
# Extra arguments go to quorin, e.g.  scripts/run-example.sh -w -s
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_build_deps
BUILD_TARGETS=quorin configure_and_build -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF

cd "$QUORIN_ROOT"
exec -a quorin "$BUILD_DIR/src/quorin" -f examples/four_products.flow "$@"
