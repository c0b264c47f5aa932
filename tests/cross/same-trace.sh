#!/usr/bin/env bash
# The target's korvane-sim, run under its emulator, writes the same traces and
# plots, byte for byte, as the build machine's for every bundled example.
# Usage: same-trace.sh NATIVE_SIM TARGET_SIM EXAMPLES_DIR EMULATOR...
set -euo pipefail
native=$1
target=$2
examples=$3
shift 3
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compare() {
  local name=$1
  shift
  "$native" --quiet --csv "$work/$name.native.csv" --plot "$work/$name.native.svg" "$@"
  "${emulator[@]}" "$target" --quiet --csv "$work/$name.target.csv" --plot "$work/$name.target.svg" "$@"
  for kind in csv svg; do
    if ! cmp "$work/$name.native.$kind" "$work/$name.target.$kind"; then
      diff "$work/$name.native.$kind" "$work/$name.target.$kind" | head -20 >&2 || true
      echo "same trace: $name.$kind differs between the build machine and the target" >&2
      exit 1
    fi
  done
  echo "same trace: $name, $(wc -l < "$work/$name.native.csv") lines"
}

compare default
compare day --scenario "$examples/day-scenario.json"
compare two-rooms --config "$examples/two-rooms-config.json" --scenario "$examples/two-rooms-scenario.json"
