#!/usr/bin/env bash
# End-to-end checks of the quorin binary that golden cases cannot hold:
# option words as long as Linux passes them (128 KiB), a standard output
# that cannot be written, results files kept whole or untouched, and results
# that share standard output's file.
# Usage: binary_test.sh QUORIN EXAMPLES_DIR
set -u
bin=$(realpath "$1")
flow=$(realpath "$2")/four_products.flow
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A word of n copies of one character.
repeat() { head -c "$2" /dev/zero | tr '\0' "$1"; }

# check NAME STATUS EXPECTED_OUT_PATTERN -- ARGS: runs quorin with ARGS and
# compares the status; standard output must match the pattern (grep -F,
# one line) and standard error must be empty.
check() {
  local name=$1 status=$2 pattern=$3
  shift 4
  "$bin" "$@" >"$out" 2>"$err"
  local got=$?
  [ "$got" = "$status" ] || fail "$name: status $got, expected $status"
  grep -qxF -f <(printf '%s\n' "$pattern") "$out" || fail "$name: no line '${pattern:0:80}' in standard output"
  [ -s "$err" ] && fail "$name: standard error: $(head -c 200 "$err")"
}

long=$(repeat a 130000)
check "long grouped option word" 1 "error parsing options: Option ‘x’ does not exist" \
  -- -f "$flow" "-x$long"
check "long option name" 1 "error parsing options: Option ‘$long’ does not exist" \
  -- -f "$flow" "--$long"
check "long attached file name" 1 "Problem opening file: $long" -- "-f$long"
check "long file name after --file=" 1 "Problem opening file: $long" -- "--file=$long"
check "long value after --aggregation=" 0 "  aggregation: $long" \
  -- -f "$flow" "--aggregation=$long"
check "long value in a group" 0 "  aggregation: $long" -- -f "$flow" "-wa$long"
check "long stray word" 0 "  call: $bin $long $flow $long " -- -f "$flow" "$long"
check "long number" 1 "error parsing options: Argument ‘$(repeat 1 130000)x’ failed to parse" \
  -- -f "$flow" -n "$(repeat 1 130000)x"

# Every run, whatever its status, ends with status 1 and one message when
# its standard output cannot be written.
runs=("-f $flow" "-f $flow -t" "-f $flow -w -s" "-h" "-f $flow --version" "-f $flow -x"
      "-f absent.flow" "-w" "" "-f $flow -o - --format csv" "-f $flow -q -b 1")
for target in full closed; do
  case $target in
    full) reason="No space left on device" ;;
    closed) reason="Bad file descriptor" ;;
  esac
  for words in "${runs[@]}"; do
    read -ra args <<<"$words"
    if [ $target = full ]; then
      "$bin" "${args[@]}" >/dev/full 2>"$err"
    else
      "$bin" "${args[@]}" >&- 2>"$err"
    fi
    got=$?
    [ "$got" = 1 ] || fail "stdout $target, '$words': status $got, expected 1"
    printf 'quorin: error writing standard output: %s\n' "$reason" | cmp -s - "$err" ||
      fail "stdout $target, '$words': standard error: $(head -c 200 "$err")"
  done
done

# A results file is written whole or not at all: a run that fails, before or
# after solving, leaves an existing file as it was; a run that succeeds
# replaces it.
folder=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$folder"' EXIT
printf 'flowname: {L};\nvertices: {caf\xe9, tea};\nidxin: {0};\nidxout: {1};\nflowvalues: {1};\n' \
  >"$folder/latin1.flow"
for words in "-f $folder/latin1.flow -q -o $folder/r.json" "-f absent.flow -o $folder/r.json" \
             "-f $flow -b 1 -o $folder/r.json"; do
  echo "old content" >"$folder/r.json"
  read -ra args <<<"$words"
  "$bin" "${args[@]}" >/dev/null 2>&1 && fail "'$words' succeeded"
  [ "$(cat "$folder/r.json")" = "old content" ] || fail "'$words' changed the existing file"
  [ "$(ls -A "$folder" | wc -l)" = 2 ] || fail "'$words' left files behind: $(ls -A "$folder")"
done
"$bin" -f "$flow" -q -o "$folder/r.json" >"$out" 2>"$err" || fail "-o r.json failed: $(cat "$err")"
[ -s "$out" ] && fail "-q printed: $(head -c 200 "$out")"
head -1 "$folder/r.json" | grep -qx '{' || fail "-o r.json did not replace the file"

# Results named by any name of standard output's file come after the
# report: /dev/stdout with `>`, `>>` and a pipe, and the redirected file's own
# name.  Each output must be the run's report (as a plain run prints it, but
# for the call line) followed by the results file of a plain -o.
"$bin" -f "$flow" >"$folder/report.txt" 2>&1 || fail "the plain run failed"
"$bin" -f "$flow" -o "$folder/plain.csv" >/dev/null 2>&1 || fail "-o plain.csv failed"
results_follow_report() {
  local size
  size=$(wc -c <"$folder/plain.csv")
  tail -c "$size" "$2" | cmp -s - "$folder/plain.csv" || fail "$1: the results are not at the end"
  diff <(grep -v '^  call:' "$folder/report.txt") <(head -c "-$size" "$2" | grep -v '^  call:') >/dev/null ||
    fail "$1: the report is not before them: $(head -c 200 "$2")"
}
"$bin" -f "$flow" -o /dev/stdout --format csv >"$folder/s1.txt" 2>"$err"
results_follow_report "-o /dev/stdout with >" "$folder/s1.txt"
: >"$folder/s2.txt"
"$bin" -f "$flow" -o /dev/stdout --format csv >>"$folder/s2.txt" 2>"$err"
results_follow_report "-o /dev/stdout with >>" "$folder/s2.txt"
"$bin" -f "$flow" -o /dev/stdout --format csv 2>"$err" | cat >"$folder/s3.txt"
results_follow_report "-o /dev/stdout into a pipe" "$folder/s3.txt"
"$bin" -f "$flow" -o "$folder/s4.csv" >"$folder/s4.csv" 2>"$err"
results_follow_report "-o naming the file standard output is redirected to" "$folder/s4.csv"
rm -f "$folder"/*.txt "$folder"/*.csv

# A write-protected file is refused as the shell refuses it, and kept; as
# root (who may write it, as with `>`) the check runs as nobody.
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
protected=$(mktemp -d)
cp "$flow" "$protected/f.flow"
echo "old content" >"$protected/r.csv"
chmod 444 "$protected/r.csv"
[ "$(id -u)" = 0 ] && chown -R 65534 "$protected"
(cd "$protected" && "${as_user[@]}" "$bin" -f f.flow -q -o r.csv) >"$out" 2>"$err"
got=$?
[ "$got" = 1 ] || fail "write-protected r.csv: status $got, expected 1"
echo "quorin: cannot write r.csv: Permission denied" | cmp -s - "$err" ||
  fail "write-protected r.csv: standard error: $(head -c 200 "$err")"
[ "$(cat "$protected/r.csv")" = "old content" ] || fail "write-protected r.csv was replaced"
[ "$(ls -A "$protected" | wc -l)" = 2 ] || fail "write-protected r.csv: files left: $(ls -A "$protected")"
rm -rf "$protected"

# The file size limit ends the run by SIGXFSZ part-way through the write:
# the old file stays and no temporary file is left behind.
limited=$(mktemp -d)
awk 'BEGIN { n = 200; printf "flowname: {path};\nvertices: {v0"; for (i = 1; i < n; ++i) printf ",v%d", i
  printf "};\nidxin: {1"; for (i = 2; i < n; ++i) printf ",%d", i
  printf "};\nidxout: {0"; for (i = 1; i < n - 1; ++i) printf ",%d", i
  printf "};\nflowvalues: {1"; for (i = 2; i < n; ++i) printf ",1.5"; printf "};\n" }' >"$limited/path.flow"
echo "old content" >"$limited/r.json"
{ (ulimit -f 4; ulimit -c 0; exec "$bin" -f "$limited/path.flow" -q -o "$limited/r.json") >/dev/null 2>&1; } 2>/dev/null
got=$?
[ "$got" = $((128 + $(kill -l XFSZ))) ] || fail "ulimit -f: status $got, expected death by SIGXFSZ"
[ "$(cat "$limited/r.json")" = "old content" ] || fail "ulimit -f: the old file changed"
[ "$(ls -A "$limited" | tr '\n' ' ')" = "path.flow r.json " ] || fail "ulimit -f: files left: $(ls -A "$limited")"
rm -rf "$limited"

# The progress line goes to standard error only, and changes nothing else.
# Forced off a terminal it writes a line per step; on a terminal (a pseudo-
# terminal from script(1)) it shows by default with -q, is rewritten in place
# and erased at the end; --no-progress, and a report or results on the same
# screen, keep it away.
"$bin" -f "$flow" -w >"$out" 2>"$err"
plain=$(sed '/^  call: /d' "$out")
"$bin" -f "$flow" -w --progress >"$out" 2>"$err"
[ "$(sed '/^  call: /d' "$out")" = "$plain" ] || fail "--progress: the report changed"
for step in "reading the flow file" "preparing the flow" "solving" "printing the report"; do
  grep -qE "^quorin: $step( [0-9]+%)? \([0-9]+ s\)\$" "$err" || fail "--progress: no line for '$step'"
done
"$bin" -f "$flow" --progress --no-progress >"$out" 2>"$err"
[ -s "$err" ] && fail "--no-progress: standard error: $(head -c 200 "$err")"
if command -v script >/dev/null 2>&1; then
  onScreen() { script -qec "$1" /dev/null </dev/null | od -An -c | tr -d ' \n'; }
  shown=$(onScreen "'$bin' -f '$flow' -q")
  [[ $shown == *'\rquorin:solving('*'033[K\r033[K' ]] || fail "terminal: no line rewritten and erased: ${shown:0:200}"
  [[ $(onScreen "'$bin' -f '$flow' -q --no-progress") == *quorin:* ]] && fail "terminal: --no-progress shows a line"
  [[ $(onScreen "'$bin' -f '$flow'") == *'\rquorin:'* ]] && fail "terminal: a line breaks into the report"
  [[ $(onScreen "'$bin' -f '$flow' -q -o - --format csv") == *'\rquorin:'* ]] &&
    fail "terminal: a line breaks into the results on standard output"
else
  echo "skipped: the terminal checks of the progress line (no script(1))"
fi

# A picture may be named .svg as a results file may be named .csv.
(cd "$folder" && "$bin" -f "$flow" -q --plot .svg -o .csv) >"$out" 2>"$err" ||
  fail "--plot .svg -o .csv: $(head -c 200 "$err")"
[ -s "$folder/.svg" ] && [ -s "$folder/.csv" ] || fail "--plot .svg -o .csv wrote nothing"
rm -f "$folder/.svg" "$folder/.csv"

# Running out of memory ends the run with one message and status 1: 10^5
# vertices and 10^6 arcs in 120 MB of address space.  A sanitizer build
# cannot start in so little and skips the check.
big=$(mktemp)
awk 'BEGIN {
  n = 100000; m = 1000000; srand(1); head[0] = 0
  printf "flowname: {big};\nvertices: {v0"; for (i = 1; i < n; ++i) printf ",v%d", i
  for (k = 0; k < m; ++k) head[k] = int(rand() * n)
  printf "};\nidxin: {0"; for (k = 1; k < m; ++k) printf ",%d", head[k]
  printf "};\nidxout: {1"; for (k = 1; k < m; ++k) printf ",%d", (head[k] + 1 + int(rand() * (n - 1))) % n
  printf "};\nflowvalues: {1"; for (k = 1; k < m; ++k) printf ",%d", 1 + int(rand() * 9)
  printf "};\n" }' >"$big"
if (ulimit -v 120000; "$bin" -h) >/dev/null 2>&1; then
  (ulimit -v 120000; "$bin" -f "$big") >"$out" 2>"$err"
  got=$?
  [ "$got" = 1 ] || fail "out of memory: status $got, expected 1"
  grep -qx 'quorin: out of memory while [a-z ]*' "$err" && [ "$(wc -l <"$err")" = 1 ] ||
    fail "out of memory: standard error: $(head -c 200 "$err")"
else
  echo "skipped: the out-of-memory check (quorin cannot start in 120 MB of address space)"
fi
rm -f "$big"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
