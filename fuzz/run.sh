#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays the seed corpus and the corpus kept
# from earlier runs, then fuzzes each target for SECONDS seconds.
#   usage: fuzz/run.sh SECONDS
# Needs clang-14 and libclang-rt-14-dev (Debian), besides quorin's own
# build dependencies; installs what is missing (as root, or through sudo).
# Settings from the environment: FUZZ_DIR (build and corpus folder, default
# build-fuzz under the source tree), JOBS (build jobs, default 2), and
# FUZZ_ARGS (extra libFuzzer options for the fuzzing step).  Findings are
# written to FUZZ_DIR/findings/; the status is 1 when there is one.
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh

fuzz_dir=${FUZZ_DIR:-$QUORIN_ROOT/build-fuzz}
ensure_build_deps
# libFuzzer and the sanitizer runtimes of clang 14 come in libclang-rt-14-dev.
missing=()
command -v clang++-14 >/dev/null 2>&1 || missing+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
install_packages "${missing[@]}"

echo "== building the fuzz targets (clang-14, ASan + UBSan)" >&2
CC=clang-14 CXX=clang++-14 BUILD_DIR=$fuzz_dir BUILD_TARGETS="fuzz_reader fuzz_run" \
  configure_and_build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_FUZZ=ON -DQUORIN_SANITIZE=ON \
  -DBUILD_TESTING=OFF -DQUORIN_WERROR=ON

seeds=$fuzz_dir/seeds
rm -rf "$seeds"
fuzz/make_corpus.sh "$seeds"
mkdir -p "$fuzz_dir/findings"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-dict="$QUORIN_ROOT/fuzz/quorin.dict" -timeout=25 -rss_limit_mb=2048
        -artifact_prefix="$fuzz_dir/findings/")
status=0
for target in reader run; do
  binary=$fuzz_dir/fuzz/fuzz_$target
  corpus=$fuzz_dir/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target: replaying the corpus" >&2
  # -runs=0 runs every input once and stops.
  "$binary" "${common[@]}" -runs=0 "$corpus" "$seeds/$target" || status=1
  echo "== fuzz_$target: fuzzing for $seconds s" >&2
  # shellcheck disable=SC2086
  "$binary" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 ${FUZZ_ARGS:-} \
    "$corpus" "$seeds/$target" || status=1
done
[ $status -eq 0 ] && echo "== no findings" >&2 || echo "== findings in $fuzz_dir/findings" >&2
exit $status
