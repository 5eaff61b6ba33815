#!/usr/bin/env bash
# Scale benchmark: makes one flow file per graph family (cached in DIR) and
# prints the best wall time of 3 whole runs of quorin on each, with the CPU
# seconds (user + system) and peak memory of that run, and the machine's
# one-minute load average after it (wall time means little on a loaded
# machine: compare CPU seconds there).  QUORIN_THREADS sets the threads.
#   usage: bench/run_families.sh QUORIN_BINARY [DIR] [FAMILY...]
# Families: random1k random10k random100k grid path comps complete (the
# default set); grid2000 grid3000 (not run by default: several GB and
# minutes each; run them under `flock /work/bench.lock` on a shared machine);
# random1m random10m random100m path10m complete5k (the large ones, run once
# each and under /work/bench.lock when that file exists); tree and mixed
# (10^6 vertices joined from paths, stars and trees, mixed with grids and
# random pieces too: irregular graphs, not run by default; random10m and
# random100m are written by quorin_make_random_flow, which must lie in the
# bench/ folder of QUORIN_BINARY's build).
set -euo pipefail
bin=$1
dir=${2:-/tmp/quorin-bench}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$dir"

declare -A sizes=(
  [random1k]="random 1000 10000"
  [random10k]="random 10000 100000"
  [random100k]="random 100000 1000000"
  [grid]="grid 1000"
  [grid2000]="grid 2000"
  [grid3000]="grid 3000"
  [path]="path 1000000"
  [comps]="comps 100000 10 20"
  [complete]="complete 2000"
  [random1m]="random 1000000 10000000"
  [random10m]="big 10000000 30000000"
  [random100m]="big 10000000 100000000"
  [path10m]="path 10000000"
  [complete5k]="complete 5000"
  [tree]="tree 1000000"
  [mixed]="mixed 1000000"
)
declare -A single=([random1m]=1 [random10m]=1 [random100m]=1 [path10m]=1 [complete5k]=1)
generator=$(dirname "$bin")/../bench/quorin_make_random_flow
lock=/work/bench.lock
families=("$@")
[ ${#families[@]} -eq 0 ] && families=(random1k random10k random100k grid path comps complete)

printf '%-12s %10s %10s %10s %10s %6s\n' family "arcs" "wall (s)" "CPU (s)" "peak (MB)" load
for f in "${families[@]}"; do
  file=$dir/$f.flow
  if [ ! -s "$file" ]; then
    read -r kind n m <<<"${sizes[$f]}"
    if [ "$kind" = big ]; then "$generator" "$n" "$m" "$file"; else python3 "$here/make_family.py" ${sizes[$f]} "$file"; fi
  fi
  arcs=$(head -1 "$file" | sed 's/.*, \([0-9]*\) arcs/\1/')
  runs=3 wrap=()
  if [ -n "${single[$f]:-}" ]; then
    runs=1
    [ -e "$lock" ] && wrap=(flock "$lock")
  fi
  best_t="" best_c="" best_m=""
  for _ in $(seq "$runs"); do
    read -r t u s m < <( { "${wrap[@]}" /usr/bin/time -f '%e %U %S %M' "$bin" -f "$file" >/dev/null; } 2>&1 | tail -1)
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then
      best_t=$t best_c=$(awk "BEGIN{print $u + $s}") best_m=$m
    fi
  done
  printf '%-12s %10s %10s %10s %10d %6s\n' "$f" "$arcs" "$best_t" "$best_c" $((best_m / 1024)) "$(cut -d' ' -f1 /proc/loadavg)"
done
