#!/usr/bin/env bash
# Checks korvane-gateway's systemd unit without running systemd: verify in a
# throwaway root that holds the system's units, the unit and the gateway at
# the path the unit names, then the offline security review, whose overall
# exposure must stay at or below the threshold (tenths: 25 is 2.5).
# Usage: check-gateway-unit.sh UNIT GATEWAY_BINARY [THRESHOLD]
set -euo pipefail
unit=$1
binary=$2
threshold=${3:-25}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "unit check: $*" >&2; exit 1; }
command -v systemd-analyze > /dev/null || fail "systemd-analyze is missing (Debian package systemd)"

root=$work/root
mkdir -p "$root/usr/lib/systemd" "$root/usr/bin"
cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
ln -s usr/lib "$root/lib"
cp "$unit" "$root/usr/lib/systemd/system/korvane-gateway.service"
cp "$binary" "$root/usr/bin/korvane-gateway"

# verify reports unknown keys and bad values as warnings with status 0: any
# word from it is a failure.
if ! systemd-analyze verify --root="$root" korvane-gateway.service > "$work/verify.log" 2>&1 \
   || [ -s "$work/verify.log" ]; then
  cat "$work/verify.log" >&2
  fail "systemd-analyze verify objects to the unit"
fi

# The unit as shipped, and with the one right Modbus on port 502 needs (the
# drop-in docs/deploy.md gives): both stay at or below the threshold.
sed 's/^CapabilityBoundingSet=$/CapabilityBoundingSet=CAP_NET_BIND_SERVICE/; s/^AmbientCapabilities=$/AmbientCapabilities=CAP_NET_BIND_SERVICE/' \
  "$unit" > "$work/port-502.service"
grep -q '^AmbientCapabilities=CAP_NET_BIND_SERVICE$' "$work/port-502.service" \
  || fail "the unit has no empty AmbientCapabilities= line for the port-502 variant to fill"
for variant in shipped port-502; do
  [ "$variant" = shipped ] || cp "$work/port-502.service" "$root/usr/lib/systemd/system/korvane-gateway.service"
  status=0
  systemd-analyze security --offline=yes --root="$root" --threshold="$threshold" korvane-gateway.service \
    > "$work/security.log" 2>&1 || status=$?
  score=$(sed -n 's/.*Overall exposure level for korvane-gateway.service: \([0-9.]*\).*/\1/p' "$work/security.log")
  [ -n "$score" ] || { cat "$work/security.log" >&2; fail "no exposure level in the security review ($variant)"; }
  if [ "$status" -ne 0 ]; then
    grep '✗' "$work/security.log" >&2 || true
    fail "exposure level $score ($variant) is above $(awk "BEGIN { print $threshold / 10 }")"
  fi
  echo "unit check: $variant passed; exposure level $score"
done
