#!/usr/bin/env bash
# Runs every golden case of quorin that is not in test mode through
# quorin-mpi on NP ranks: each must give quorin's expected standard output,
# standard error and status byte for byte.  Then the cases of tests/mpi/cases,
# which hold what only quorin-mpi says.
# Usage: golden.sh QUORIN_MPI NP
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export QUORIN_MPI_BIN=$1 QUORIN_MPI_NP=$2
failed=0
count=0
for case_dir in "$here"/../golden/cases/*/ "$here"/cases/*/; do
  # Test mode is quorin's alone; its refusal is a case of tests/mpi/cases.
  if [[ $case_dir != "$here"/cases/* ]] && grep -qx -E -- '-t|--test|-[a-z]*t[a-z]*' "$case_dir/args" 2>/dev/null; then
    continue
  fi
  count=$((count + 1))
  if ! output=$(bash "$here/../golden/run_case.sh" "$here/mpirun_as_quorin.sh" "$case_dir" 2>&1); then
    echo "FAILED at -np $2: $(basename "$case_dir")"
    echo "$output"
    failed=$((failed + 1))
  fi
done
echo "$((count - failed)) of $count cases agree at -np $2"
[ "$failed" -eq 0 ]
