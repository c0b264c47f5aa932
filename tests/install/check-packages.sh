#!/usr/bin/env bash
# Builds the Debian packages of a build configured for /usr, checks them with
# lintian (no error), unpacks them into a throwaway root, runs the unpacked
# korvane-sim on the bundled scenario and builds the SDK host checks against
# the unpacked development package.
# Usage: check-packages.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
cmake=${3:-cmake}
cpack=$(dirname "$cmake")/cpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

"$cpack" --config "$build_dir/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
runtime=$(ls "$work"/out/korvane_*.deb)
dev=$(ls "$work"/out/korvane-dev_*.deb)
gateway=$(ls "$work"/out/korvane-gateway_*.deb 2> /dev/null || true)
for deb in "$runtime" "$dev" $gateway; do
  lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian reports errors for $(basename "$deb")"; }
  grep -v 'running with root privileges' "$work/lintian.log" || true
done
dpkg-deb -f "$dev" Depends | grep -q "korvane (= $(dpkg-deb -f "$runtime" Version))" \
  || fail "korvane-dev does not depend on its own korvane"

root=$work/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
if [ -n "$gateway" ]; then
  dpkg-deb -f "$gateway" Depends | grep -q "korvane (= $(dpkg-deb -f "$runtime" Version))" \
    || fail "korvane-gateway does not depend on its own korvane"
  dpkg-deb -f "$gateway" Depends | grep -q "libmosquitto1" || fail "korvane-gateway does not depend on libmosquitto1"
  dpkg-deb -f "$gateway" Depends | grep -q "libmodbus5" || fail "korvane-gateway does not depend on libmodbus5"
  dpkg-deb -x "$gateway" "$root"
  control=$work/gateway-control
  dpkg-deb -e "$gateway" "$control"
  # The configuration is kept over upgrades; the password file is never shipped.
  for conffile in /etc/korvane/korvane.json /etc/korvane/gateway.json; do
    grep -qx "$conffile" "$control/conffiles" || fail "$conffile is not a conffile"
  done
  [ ! -e "$root/etc/korvane/gateway-password" ] || fail "the package ships a broker password file"
  for script in postinst prerm postrm; do
    sh -n "$control/$script" || fail "$script is not valid sh"
  done
  grep -q 'adduser --system' "$control/postinst" || fail "postinst makes no system user"
  for file in usr/bin/korvane-gateway lib/systemd/system/korvane-gateway.service \
              usr/share/doc/korvane-gateway/copyright usr/share/doc/korvane-gateway/changelog.Debian.gz; do
    [ -f "$root/$file" ] || fail "$file is not in korvane-gateway"
  done
  # The conffiles are valid for the packaged gateway: the check gets past both
  # files (2 would mean one is refused) to the broker, reached or not.
  status=0
  "$root/usr/bin/korvane-gateway" check --config "$root/etc/korvane/korvane.json" \
    --gateway "$root/etc/korvane/gateway.json" > "$work/gateway-check.log" 2>&1 || status=$?
  [ "$status" -le 1 ] || { cat "$work/gateway-check.log" >&2; fail "the packaged gateway refuses /etc/korvane/"; }
  "$root/usr/bin/korvane-gateway" --version | grep -q "^korvane-gateway $(dpkg-deb -f "$runtime" Version | sed 's/-[^-]*$//') (build-id [0-9a-f]\{40\}" \
    || fail "the packaged korvane-gateway does not report the package's version"
fi
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -print-multiarch)
for file in usr/lib/$triplet/libKorvane.so usr/bin/korvane-sim usr/share/korvane/examples/default-scenario.json \
            usr/include/korvane/zobase/src/Variable.h usr/lib/$triplet/pkgconfig/korvane.pc \
            usr/lib/$triplet/cmake/Korvane/KorvaneConfig.cmake \
            usr/share/doc/korvane/copyright usr/share/doc/korvane/changelog.Debian.gz \
            usr/share/doc/korvane-dev/copyright usr/share/doc/korvane-dev/changelog.Debian.gz; do
  [ -f "$root/$file" ] || fail "$file is not in the packages"
done
# The multiarch directory is on the dynamic linker's own search path.
loader=$(readelf -l "$root/usr/bin/korvane-sim" | sed -n 's/.*interpreter: \(.*\)]/\1/p')
"$loader" --help | grep -q "/usr/lib/$triplet (system search path)" \
  || fail "/usr/lib/$triplet is not a system library directory here"

# The unpacked korvane-sim finds the unpacked plug-in and writes the same
# trace as the build's own.
(cd "$work" && "$root/usr/bin/korvane-sim" --quiet --csv packaged.csv) || fail "the packaged korvane-sim failed"
sim=$(find "$build_dir" -name korvane-sim -type f -perm -u+x | head -n 1)
(cd "$work" && "$sim" --quiet --csv built.csv) || fail "the built korvane-sim failed"
cmp "$work/packaged.csv" "$work/built.csv" || fail "the packaged korvane-sim writes another trace"

bash "$source_dir/tests/install/check-install.sh" --prefix "$root/usr" "$source_dir" "$cmake" \
  || fail "the SDK checks fail against the packages"
echo "package check: passed ($(basename "$runtime"), $(basename "$dev")${gateway:+, $(basename "$gateway")})"
