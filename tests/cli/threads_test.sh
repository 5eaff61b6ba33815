#!/usr/bin/env bash
# The report must not depend on the number of threads: flows large enough
# for the threads to share the work (one component of 20,000 vertices solved
# iteratively, and 300 components of 150 vertices) give byte-identical
# reports with 1, 2 and 3 threads.  Usage: threads_test.sh QUORIN MAKE_FAMILY
set -u
bin=$1
make_family=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

python3 "$make_family" random 20000 120000 "$dir/random.flow" || exit 1
python3 "$make_family" comps 300 150 600 "$dir/comps.flow" || exit 1
for flow in random comps; do
  for args in "" "-w -s"; do
    for threads in 1 2 3; do
      # shellcheck disable=SC2086
      QUORIN_THREADS=$threads "$bin" -f "$dir/$flow.flow" $args >"$dir/out.$threads" 2>&1 ||
        { echo "FAIL: $flow $args with $threads threads: status $?"; failures=$((failures + 1)); }
    done
    for threads in 2 3; do
      cmp -s "$dir/out.1" "$dir/out.$threads" ||
        { echo "FAIL: $flow $args: $threads threads differ from 1"; failures=$((failures + 1)); }
    done
  done
done
[ "$failures" -eq 0 ] && echo "threads: all reports identical"
exit $((failures > 0))
