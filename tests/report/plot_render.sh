#!/usr/bin/env bash
# The picture as users see it: quorin --plot writes an SVG that an XML parser
# accepts (xmllint), and that a renderer (rsvg-convert) and a browser
# (headless Chromium) draw with the alternatives' names showing.
# Usage: plot_render.sh xml|rsvg|chromium QUORIN
# Ends with status 77 (skipped) when a tool the mode needs is missing, or
# fails then when QUORIN_PICTURE_TOOLS_REQUIRED is set (as .ci/run does).
set -u
mode=$1
bin=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ -n "${QUORIN_PICTURE_TOOLS_REQUIRED:-}" ]; then
    echo "FAIL: $1 is not installed (Debian package $2), and this run requires it"
    exit 1
  fi
  echo "SKIP: $1 is not installed (Debian package $2; .ci/run installs it)"
  exit 77
}

# Names with the characters XML escapes, in a flow of two components.
cat >"$work/names.flow" <<'FLOW'
flowname: {Names & <marks>};
vertices: {Alpha<1>, R&D, Q"uote, Plain, Apos'tro, Lone1, Lone2, Alone};
idxin: {0, 1, 2, 0, 4, 5};
idxout: {1, 2, 3, 3, 3, 6};
flowvalues: {1, 2, 1, 3, 1, 1};
FLOW

cd "$work" || exit 2
# With --se, so that the picture has its error bars too.
"$bin" -f names.flow --se >plain.out 2>plain.err
"$bin" -f names.flow --se --plot names.svg >plot.out 2>plot.err
status=$?
[ "$status" = 0 ] || fail "quorin --plot: exit status $status"
[ -s plot.err ] && fail "quorin --plot wrote to standard error: $(head -c 300 plot.err)"
# The report is the same with --plot, but for the call line that echoes it.
diff <(grep -v '^  call: ' plain.out) <(grep -v '^  call: ' plot.out) >/dev/null ||
  fail "--plot changed the report"
[ -s names.svg ] || { fail "no picture written"; exit 1; }

# Not blank, and names with every character XML escapes show.
check_png() {  # PNG
  python3 "$here/png_check.py" "$1" names.svg 'R&D' 'Alpha<1>' 'Q"uote' "Apos'tro" ||
    fail "$1: the pixel check failed"
}

# The check itself must see a missing name: the same picture without it.
check_fails_without_name() {  # RENDER_COMMAND...: renders $work/noname.svg to noname.png
  sed 's/text-anchor="end">R&amp;D</text-anchor="end"></' names.svg >noname.svg
  "$@" || { fail "rendering the picture without a name failed"; return; }
  python3 "$here/png_check.py" noname.png names.svg 'R&D' >/dev/null 2>&1 &&
    fail "the pixel check did not notice a missing name"
}

case $mode in
  xml)
    need xmllint libxml2-utils
    xmllint --noout names.svg || fail "xmllint rejects the picture"
    grep -q 'bars: ±1.96 standard errors' names.svg || fail "the picture has no error bars"
    # Each name reads back, after parsing, as the text of one element.
    for literal in '"R&D"' '"Alpha<1>"' "'Q\"uote'" "\"Apos'tro\""; do
      [ "$(xmllint --xpath "count(//*[local-name()='text' and .=$literal])" names.svg)" = 1 ] ||
        fail "the name $literal is not the text of one element after parsing"
    done
    ;;
  rsvg)
    need rsvg-convert librsvg2-bin
    need python3 python3
    rsvg-convert names.svg -o names.png || fail "rsvg-convert failed"
    check_png names.png
    check_fails_without_name rsvg-convert noname.svg -o noname.png
    ;;
  chromium)
    need chromium chromium
    need python3 python3
    size=$(sed -n 's/.* width="\([0-9.]*\)" height="\([0-9.]*\)" viewBox.*/\1 \2/p' names.svg)
    read -r width height <<<"$size"
    shoot() {  # SVG PNG
      mkdir -p "$work/profile-$2"
      timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --hide-scrollbars --force-device-scale-factor=1 --user-data-dir="$work/profile-$2" \
        --screenshot="$work/$2" --window-size="${width%.*},${height%.*}" \
        "file://$work/$1" >"$work/chromium.log" 2>&1
      [ -s "$work/$2" ] || { echo "chromium wrote no screenshot:"; tail -5 "$work/chromium.log"; return 1; }
    }
    shoot names.svg names.png || fail "headless Chromium failed"
    check_png names.png
    check_fails_without_name shoot noname.svg noname.png
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failures" = 0 ] && echo "plot $mode: all checks passed"
exit $(( failures > 0 ))
