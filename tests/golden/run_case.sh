#!/usr/bin/env bash
# Runs one golden case: quorin is started inside the case folder as "quorin"
# with the arguments of the file `args` (one per line) and its standard
# output, standard error and exit status are compared byte for byte with the
# files `stdout`, `stderr` (absent means empty) and `status`.  Standard input
# is the file `stdin` when the case has one, else empty.
set -u
bin=$1
case_dir=$2
cd "$case_dir" || exit 2

args=()
if [ -f args ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < args
fi

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
input=/dev/null
[ -f stdin ] && input=stdin
(exec -a quorin "$bin" "${args[@]}") <"$input" >"$out" 2>"$err"
status=$?

fail=0
if ! cmp -s "$out" stdout; then
  echo "standard output differs (expected vs actual):"; diff stdout "$out" | head -40; fail=1
fi
expected_err=/dev/null
[ -f stderr ] && expected_err=stderr
if ! cmp -s "$err" "$expected_err"; then
  echo "standard error differs (expected vs actual):"; diff "$expected_err" "$err" | head -20; fail=1
fi
expected_status=$(cat status)
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"; fail=1
fi
exit $fail
