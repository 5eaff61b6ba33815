#!/usr/bin/env bash
# Runs one import case: quorin-import is started inside the case folder with
# the arguments of `import_args` (one per line; @examples@ stands for the
# examples folder) and writes to a temporary file with -o.  The written flow
# file must equal `flow` byte for byte, its standard error `import_stderr`
# (absent means empty), and the status must be 0.  When the case has a file
# `quorin_args`, quorin then reads the written file as "quorin -f imported.flow
# ARGS..." from the temporary folder, and its standard output must equal
# `stdout`, with nothing on standard error and status 0.
set -u
import_bin=$1
quorin_bin=$2
examples=$3
case_dir=$4
cd "$case_dir" || exit 2

read_args() {
  local line
  [ -f "$1" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do args+=("${line//@examples@/$examples}"); done < "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

args=()
read_args import_args
"$import_bin" "${args[@]}" -o "$work/imported.flow" >"$work/import_out" 2>"$work/import_err"
status=$?
[ "$status" = 0 ] || { echo "quorin-import exit status $status, expected 0"; fail=1; }
if [ -s "$work/import_out" ]; then
  echo "quorin-import wrote to standard output:"; head -5 "$work/import_out"; fail=1
fi
expected_err=/dev/null
[ -f import_stderr ] && expected_err=import_stderr
if ! cmp -s "$work/import_err" "$expected_err"; then
  echo "quorin-import standard error differs (expected vs actual):"
  diff "$expected_err" "$work/import_err" | head -20; fail=1
fi
if ! cmp -s "$work/imported.flow" flow; then
  echo "flow file differs (expected vs actual):"; diff flow "$work/imported.flow" | head -40; fail=1
fi
[ -f quorin_args ] || exit $fail

args=()
read_args quorin_args
(cd "$work" && exec -a quorin "$quorin_bin" -f imported.flow "${args[@]}") \
  >"$work/quorin_out" 2>"$work/quorin_err"
status=$?
[ "$status" = 0 ] || { echo "quorin exit status $status, expected 0"; fail=1; }
if [ -s "$work/quorin_err" ]; then
  echo "quorin wrote to standard error:"; head -5 "$work/quorin_err"; fail=1
fi
if ! cmp -s "$work/quorin_out" stdout; then
  echo "quorin standard output differs (expected vs actual):"
  diff stdout "$work/quorin_out" | head -40; fail=1
fi
exit $fail
