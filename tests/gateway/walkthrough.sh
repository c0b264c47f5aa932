#!/usr/bin/env bash
# docs/gateway.md stays true: its walk-through (the sh block under
# "## Walk-through") runs against a real mosquitto on a free loopback port,
# with the built korvane-gateway, korvane-sim and plug-in, and prints exactly
# the text block that follows it. The broker comes from a configuration this
# script writes and is ended by its process id.
# Usage: walkthrough.sh SOURCE_DIR KORVANE_GATEWAY LIBRARY KORVANE_SIM [EMULATOR ...]
#   A cross build runs the gateway and korvane-sim through the target's emulator.
set -euo pipefail
source_dir=$(realpath "$1")
gateway=$(realpath "$2")
library=$(realpath "$3")
sim=$(realpath "$4")
shift 4
[ $# -eq 0 ] || { gateway="$* $gateway"; sim="$* $sim"; }
work=$(mktemp -d)
broker=
cleanup() {
  [ -n "$broker" ] && kill "$broker" 2>/dev/null && wait "$broker" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "walk-through: $*" >&2; exit 1; }

# The fenced block of a language after the section's heading.
block() {
  awk -v want="$1" '
    /^## Walk-through/ { section = 1; next }
    /^## / { section = 0 }
    section && !inside && $0 == "```" want { inside = 1; next }
    section && inside && $0 == "```" { exit }
    inside { print }' "$source_dir/docs/gateway.md"
}
script=$(block sh)
expected=$(block text)
[ -n "$script" ] && [ -n "$expected" ] || fail "docs/gateway.md has no sh and text blocks under ## Walk-through"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" > "$work/mosquitto.conf"
[ "$(id -u)" = 0 ] && echo "user root" >> "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
broker=$!
for _ in $(seq 1000); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$broker" 2>/dev/null || fail "mosquitto did not start: $(cat "$work/mosquitto.log")"
  sleep 0.01
done

ln -s "$source_dir/examples" "$work/examples"
ln -s "$source_dir/scripts" "$work/scripts"
# The reader's port is this broker's; the reader's korvane-gateway and korvane-sim are the built ones.
grep -qE "(^|[^0-9])1883([^0-9]|$)" <<< "$script" && fail "the walk-through names port 1883, a live broker's, not the reader's"
script=${script//korvane-gateway --config/$gateway --library $library --config}
script=${script//korvane-sim diff/$sim diff --library $library}
actual=$(cd "$work" && PORT=$port timeout 60 bash -e -c "$script" 2> "$work/stderr") \
  || fail "the walk-through failed after printing [$actual] (stderr: $(cat "$work/stderr"); gateway.log: $(cat "$work/gateway.log" 2>/dev/null))"
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the walk-through prints something else than docs/gateway.md shows (stderr: $(cat "$work/stderr"); gateway.log: $(cat "$work/gateway.log" 2>/dev/null))"
fi
[ -s "$work/room1-live.csv" ] || fail "the walk-through's record was not written"
echo "walk-through: passed"
