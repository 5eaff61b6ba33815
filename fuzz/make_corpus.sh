#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets from the bundled examples and
# the golden cases.  Usage: fuzz/make_corpus.sh OUT_DIR
#   OUT_DIR/reader/  every flow file, as it is
#   OUT_DIR/run/     every golden case as "option words\nflow file" (see
#                    run_fuzz.cpp), the case's flow file named "@"; plus each
#                    example with a few option sets
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:?usage: make_corpus.sh OUT_DIR}
mkdir -p "$out/reader" "$out/run"

# One seed per distinct content, named by its checksum.
seed() {
  local dir=$1 tmp
  tmp=$(mktemp)
  cat >"$tmp"
  mv "$tmp" "$dir/$(sha1sum "$tmp" | cut -c1-16)"
}

for flow in "$root"/examples/*.flow "$root"/tests/golden/cases/*/*.flow \
            "$root"/tests/golden/cases/*/flow.txt; do
  [ -f "$flow" ] && seed "$out/reader" <"$flow"
done

for flow in "$root"/examples/*.flow; do
  for words in "-f @" "-f @ -w -s" "-f @ -t" "-f @ -l -b 10 -n 1" "-f @ -a sum -r 0,100 -w"; do
    { printf '%s\n' "$words"; cat "$flow"; } | seed "$out/run"
  done
done

# A golden case's words name its flow file (as "-f NAME", "-fNAME" or
# "--file=NAME"); each word that is a file of the case becomes "@".
for case in "$root"/tests/golden/cases/*/; do
  words=() file=
  if [ -f "$case/args" ]; then
    while IFS= read -r word || [ -n "$word" ]; do
      for prefix in "" "-f" "--file="; do
        name=${word#"$prefix"}
        if [ "$name" != "$word" ] || [ -z "$prefix" ]; then
          if [ -n "$name" ] && [ -f "$case/$name" ]; then
            file=$case/$name
            word=$prefix@
            break
          fi
        fi
      done
      words+=("$word")
    done <"$case/args"
  fi
  {
    (IFS=" "; printf "%s\n" "${words[*]}")
    if [ -n "$file" ]; then cat "$file"; fi
  } | seed "$out/run"
done
echo "seeds: $(ls "$out/reader" | wc -l) for the reader, $(ls "$out/run" | wc -l) for the run" >&2
