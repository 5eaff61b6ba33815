#!/usr/bin/env bash
# The manual pages against the programs: every long option that a program's
# --help lists has an entry of its own in its page (a paragraph opened by
# .TP whose tag names it), and groff formats each page, and the section-5
# pages, without a warning.
# A lost .TP runs two options' texts together without any warning, so
# the entries are counted, not only rendered.
# Usage: man_pages_test.sh MAN_DIR PROGRAM...
set -u
man_dir=$1
shift
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for program in "$@"; do
  name=$(basename "$program")
  page=$man_dir/$name.1
  [ -f "$page" ] || { fail "$name has no page $page"; continue; }
  # The tags: the line after each .TP, with groff's escaped minus as "-".
  tags=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | sed 's/\\-/-/g')
  options=$("$program" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "$name --help lists no long option"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$tags" || fail "$page: no entry for $option"
  done
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -z -ww -man "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  fi
done

# Pages of other sections (the flow-file format) are formatted too.
if command -v groff >/dev/null 2>&1; then
  for page in "$man_dir"/*.5; do
    [ -f "$page" ] || continue
    warnings=$(groff -z -ww -man "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
