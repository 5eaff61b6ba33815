#!/usr/bin/env bash
# quorin-import's output as users meet it: -o naming things other than a
# regular file, and --help/--version to an output that cannot be written.
# The output-file routine's own cases are unit tests (tests/core).
# Usage: binary_test.sh QUORIN_IMPORT
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
printf 'A,B,2\n' >in.csv
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$bin" in.csv >expected.flow || fail "plain run"

# -o /dev/stdout writes to standard output, whatever it is.
"$bin" in.csv -o /dev/stdout | cat >piped.flow
cmp -s expected.flow piped.flow || fail "-o /dev/stdout into a pipe"
"$bin" in.csv -o /dev/stdout >redirected.flow
cmp -s expected.flow redirected.flow || fail "-o /dev/stdout redirected to a file"

# A named pipe is written, not replaced, and its reader gets the flow.
mkfifo pipe
cat pipe >from_pipe.flow &
reader=$!
"$bin" in.csv -o pipe || fail "-o FIFO: status $?"
wait "$reader"
[ -p pipe ] || fail "-o FIFO: the FIFO was replaced"
cmp -s expected.flow from_pipe.flow || fail "-o FIFO: the reader got something else"

# A symbolic link stays and its target gets the flow, keeping its mode.
printf 'old\n' >target.flow
chmod 600 target.flow
ln -s target.flow link.flow
"$bin" in.csv -o link.flow || fail "-o link: status $?"
[ -L link.flow ] || fail "-o link: the link was replaced"
cmp -s expected.flow target.flow || fail "-o link: the target keeps its old content"
[ "$(stat -c %a target.flow)" = 600 ] || fail "-o link: mode $(stat -c %a target.flow)"

# A device node (made here, as /dev/null, when root) is written, not replaced.
if [ "$(id -u)" = 0 ]; then
  mknod null c 1 3
  "$bin" in.csv -o null || fail "-o device: status $?"
  [ -c null ] || fail "-o device: the device node was replaced"
else
  echo "skipped: -o to a device node needs root to make the node"
fi

[ -z "$(find . -name '.quorin-*')" ] || fail "temporary files left: $(find . -name '.quorin-*')"

for option in --help --version; do
  "$bin" $option >/dev/full 2>err
  status=$?
  [ $status = 1 ] || fail "$option >/dev/full: status $status, expected 1"
  printf 'quorin-import: error writing standard output: No space left on device\n' |
    cmp -s - err || fail "$option >/dev/full: standard error: $(head -c 200 err)"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
