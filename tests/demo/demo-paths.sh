#!/usr/bin/env bash
# scripts/demo takes relative paths from the caller's directory, not from the
# repository, and says where the plot went. It runs the korvane-sim of this
# build instead of building its own.
# Usage: demo-paths.sh SOURCE_DIR KORVANE_SIM
set -euo pipefail
source_dir=$1
export KORVANE_SIM=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/caller"
cp "$source_dir/examples/two-rooms-config.json" "$work/caller/my-config.json"
cp "$source_dir/examples/two-rooms-scenario.json" "$work/caller/my-scenario.json"
cd "$work/caller"

# Files that exist only where the caller stands.
KORVANE_DEMO_DIR=out bash "$source_dir/scripts/demo" --config my-config.json \
  --scenario my-scenario.json > demo.out 2> demo.err \
  || fail "demo refused the caller's files: $(cat demo.err)"
[ -s out/korvane-demo.svg ] || fail "no plot in the caller's out/"
[ -s out/korvane-demo.csv ] || fail "no trace in the caller's out/"
title=$(sed -n 's/.*"title": *"\([^"]*\)".*/\1/p' my-scenario.json)
[ -n "$title" ] || fail "the example scenario has no title"
grep -qF "$title" out/korvane-demo.svg || fail "the plot is not of the caller's scenario"
grep -qxF "Plot:  $work/caller/out/korvane-demo.svg   (open it in a browser)" demo.out \
  || fail "the plot's path is not printed absolute: $(cat demo.out)"

# A path that exists only relative to the repository is not found from elsewhere.
set +e
KORVANE_DEMO_DIR=out2 bash "$source_dir/scripts/demo" --scenario examples/day-scenario.json \
  > /dev/null 2> demo.err
status=$?
set -e
[ "$status" -eq 2 ] || fail "a path relative to the repository gave status $status, not 2"
grep -qF "examples/day-scenario.json" demo.err || fail "the message does not name the file: $(cat demo.err)"
[ ! -e out2/korvane-demo.svg ] || fail "a plot was written for a refused run"
echo "ok"
