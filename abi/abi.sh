#!/usr/bin/env bash
# The exported ABI of a library, as libabigail sees it, and its comparison with
# a baseline. Paths below SOURCE_DIR are written relative to it, so a checkout
# anywhere gives the same file.
# Usage: abi.sh dump LIBRARY SOURCE_DIR HEADER_DIR... > OUT.abi
#        abi.sh compare BASELINE.abi LIBRARY SOURCE_DIR HEADER_DIR...
#   compare exits 0 for the same ABI or a compatible change (reported), 1 for
#   an incompatible one (with abidiff's report).
set -euo pipefail
command=$1
shift

dump() {
  local library=$1 source_dir
  source_dir=$(cd "$2" && pwd -P)
  shift 2
  local headers=()
  for dir in "$@"; do headers+=(--headers-dir "$(cd "$dir" && pwd -P)"); done
  local out
  out=$(mktemp)
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --drop-private-types "${headers[@]}" --out-file "$out" "$library"
  sed "s|path='$source_dir/|path='|g" "$out"
  rm -f "$out"
}

case "$command" in
  dump) dump "$@" ;;
  compare)
    baseline=$1
    shift
    current=$(mktemp --suffix=.abi)
    trap 'rm -f "$current"' EXIT
    dump "$@" > "$current"
    status=0
    abidiff --no-show-locs "$baseline" "$current" > "$current.report" || status=$?
    report=$(cat "$current.report"); rm -f "$current.report"
    # abidiff flags only removals as incompatible; a changed function or
    # variable (a type's layout, a parameter) breaks built hosts just as well.
    changed=$(echo "$report" | sed -n 's/.*summary: \([0-9]*\) Removed[^,]*, \([0-9]*\) Changed.*/\1 \2/p' \
              | awk '{ n += $1 + $2 } END { print n + 0 }')
    removed_symbols=$(echo "$report" | sed -n 's/.*symbols changes summary: \([0-9]*\) Removed.*/\1/p' \
                      | awk '{ n += $1 } END { print n + 0 }')
    if (( status & 11 )) || (( changed > 0 )) || (( removed_symbols > 0 )); then
      echo "$report"
      echo "ABI check: INCOMPATIBLE with $baseline (abidiff status $status)." >&2
      echo "If the break is intended, raise the library's minor version and regenerate the baseline." >&2
      exit 1
    fi
    if (( status & 4 )); then
      echo "$report"
      echo "ABI check: compatible change against $baseline (reported above)."
    else
      echo "ABI check: same ABI as $baseline."
    fi
    ;;
  *) echo "usage: abi.sh dump|compare ..." >&2; exit 2 ;;
esac
