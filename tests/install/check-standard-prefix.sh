#!/usr/bin/env bash
# Installed into /usr/local as the README says, a host built with nothing but
# the pkg-config flags starts without LD_LIBRARY_PATH. Runs in a private mount
# namespace over an empty /usr/local and a copy of the linker cache, so the
# machine's own stay untouched; exits 77 (skipped) where no namespace can be made.
# Usage: check-standard-prefix.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
cmake=${3:-cmake}

if [ "${KORVANE_IN_NAMESPACE:-}" != 1 ]; then
  if ! unshare -m --propagation private true 2> /dev/null; then
    echo "standard prefix check: skipped, no mount namespace here (needs root)"
    exit 77
  fi
  exec env KORVANE_IN_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "standard prefix check: $*" >&2; exit 1; }
mkdir "$work/usr-local"
mount --bind "$work/usr-local" /usr/local
# ldconfig replaces the cache by renaming into /etc: a copy of /etc takes it.
cp -a /etc "$work/etc"
mount --bind "$work/etc" /etc

"$cmake" --install "$build_dir" --prefix /usr/local > "$work/install.log" \
  || { cat "$work/install.log" >&2; fail "cmake --install --prefix /usr/local failed"; }
/usr/bin/python3 "$source_dir/tests/install/public-api.py" /usr/local/include/korvane "$work/api.cpp"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -std=c++17 "$work/api.cpp" -o "$work/host" $(pkg-config --cflags --libs korvane) -Wl,--no-undefined \
  || fail "a host built with the pkg-config flags does not link"
! readelf -d "$work/host" | grep -q 'RUNPATH\|RPATH' || fail "the pkg-config flags gave the host an rpath"
"$work/host" || fail "a host built with the pkg-config flags does not start from /usr/local"
echo "standard prefix check: passed"
