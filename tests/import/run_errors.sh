#!/usr/bin/env bash
# Runs one row of errors.table (by name) against quorin-import: the input
# goes to standard input as "-", followed by "-o out.flow" and the row's
# arguments, in a temporary folder where out.flow already exists.
set -u
import_bin=$1
table=$2
wanted=$3

# shellcheck disable=SC2317  # row is called by the sourced table
row() {
  local name=$1 input=$2 message=$3
  shift 3
  [ "$name" = "$wanted" ] || return 0
  found=1
  local work
  work=$(mktemp -d)
  printf 'old content\n' >"$work/out.flow"
  # shellcheck disable=SC2059  # the table's texts are printf formats
  printf "$input" | (cd "$work" && "$import_bin" - -o out.flow "$@") >"$work/stdout" 2>"$work/stderr"
  local status=$?
  # shellcheck disable=SC2059
  printf "quorin-import: $message\n" >"$work/expected"
  [ "$status" = 1 ] || { echo "exit status $status, expected 1"; fail=1; }
  if ! cmp -s "$work/stderr" "$work/expected"; then
    echo "standard error differs (expected vs actual):"; diff "$work/expected" "$work/stderr"; fail=1
  fi
  [ -s "$work/stdout" ] && { echo "standard output is not empty"; fail=1; }
  [ "$(cat "$work/out.flow")" = "old content" ] || { echo "out.flow was changed"; fail=1; }
  local files
  files=$(ls -A "$work")
  [ "$files" = "$(printf 'expected\nout.flow\nstderr\nstdout')" ] ||
    { echo "files left behind: $files"; fail=1; }
  rm -rf "$work"
}

found=0
fail=0
# shellcheck source=/dev/null
. "$table"
[ "$found" = 1 ] || { echo "no row named $wanted"; exit 2; }
exit $fail
