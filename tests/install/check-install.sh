#!/usr/bin/env bash
# Installs a build into a temporary prefix, then checks what a user of the
# installed package gets: a host project built only against find_package(Korvane)
# that dlopens the installed plug-in, a host reaching every symbol the installed
# headers declare (through find_package and through pkg-config), the pkg-config
# file, and the installed korvane-sim running its bundled and installed examples.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR [CMAKE]
#        check-install.sh --prefix PREFIX SOURCE_DIR [CMAKE]   (an existing install)
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

if [ "$1" = --prefix ]; then
  prefix=$2
  shift 2
  source_dir=$1
  cmake=${2:-cmake}
else
  build_dir=$1
  source_dir=$2
  cmake=${3:-cmake}
  prefix=$work/prefix
  "$cmake" --install "$build_dir" --prefix "$prefix" > "$work/install.log" \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
fi
python=/usr/bin/python3

library=$(find "$prefix" -name libKorvane.so -type f | head -n 1)
[ -n "$library" ] || fail "libKorvane.so was not installed"
libdir=$(dirname "$library")
for file in bin/korvane-sim \
            include/korvane/zobase/src/Variable.h \
            include/korvane/zobase/src/zologic/ILogicFactory.h \
            include/korvane/helpers/SimpleClock.h \
            include/korvane/zologics/Korvane/EntryPoints.h \
            share/korvane/examples/default-config.json \
            share/korvane/examples/default-scenario.json; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -f "$libdir/cmake/Korvane/KorvaneConfig.cmake" ] || fail "KorvaneConfig.cmake was not installed"
[ -f "$libdir/cmake/Korvane/KorvaneConfigVersion.cmake" ] || fail "KorvaneConfigVersion.cmake was not installed"

includes=$prefix/include/korvane
"$python" "$source_dir/tests/install/public-api.py" "$includes" "$work/api.cpp" \
  || fail "the public API cannot be listed from the installed headers"

# A host project that knows nothing of the source tree.
"$cmake" -S "$source_dir/tests/install/host-project" -B "$work/host" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DKORVANE_API_SOURCE="$work/api.cpp" \
  > "$work/host-configure.log" 2>&1 \
  || { cat "$work/host-configure.log" >&2; fail "the host project does not configure"; }
"$cmake" --build "$work/host" > "$work/host-build.log" 2>&1 \
  || { cat "$work/host-build.log" >&2; fail "the host project does not build"; }
"$work/host/korvane-host-check" || fail "the host project failed"
"$work/host/korvane-api-check" || fail "the public API check built with find_package failed"

# The API check notices a declaration the library does not export.
cp -r "$includes" "$work/probe-include"
printf '\nnamespace zobase { int notExportedProbe(int); }\n' >> "$work/probe-include/zobase/src/Variable.h"
"$python" "$source_dir/tests/install/public-api.py" "$work/probe-include" "$work/probe.cpp" \
  || fail "the public API cannot be listed from the probe headers"
if c++ -std=c++17 -I"$work/probe-include" "$work/probe.cpp" -o "$work/probe" \
     -L"$libdir" -lKorvane -Wl,--no-undefined > "$work/probe.log" 2>&1 \
   || ! grep -q 'notExportedProbe' "$work/probe.log"; then
  cat "$work/probe.log" >&2
  fail "a declared function the library lacks went unnoticed"
fi
grep -q "$library" "$work/host/CMakeCache.txt" "$work/host/CMakeFiles/korvane-host-check.dir/flags.make" \
  || fail "the host did not load the installed library"

# A version the package does not satisfy is refused.
mkdir -p "$work/too-new"
cat > "$work/too-new/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(TooNew LANGUAGES CXX)
find_package(Korvane 9.0 REQUIRED)
CMAKE
if "$cmake" -S "$work/too-new" -B "$work/too-new/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null 2>&1; then
  fail "find_package(Korvane 9.0) was satisfied by $(basename "$library")"
fi

# pkg-config: the flags point into the prefix.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists korvane || fail "pkg-config does not find korvane"
[ "$(pkg-config --modversion korvane)" = "$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] \
  || fail "korvane.pc has the wrong version"
includedir=$(pkg-config --variable=includedir korvane)
[ -f "$includedir/zobase/src/Variable.h" ] || fail "korvane.pc includedir $includedir has no headers"
[ -f "$(pkg-config --variable=plugin korvane)" ] || fail "korvane.pc names no existing plugin"
# Outside the dynamic linker's search path, the documented rpath flag is what
# lets the program start.
# shellcheck disable=SC2046
c++ -std=c++17 "$work/api.cpp" -o "$work/pc" $(pkg-config --cflags --libs korvane) \
  -Wl,--no-undefined -Wl,-z,now -Wl,-rpath,"$(pkg-config --variable=libdir korvane)" \
  || fail "the public API check built with pkg-config flags does not link"
"$work/pc" || fail "the public API check built with pkg-config flags failed"

# The installed simulator finds the installed plug-in and its bundled defaults
# from anywhere, and runs the installed examples.
(cd "$work" && "$prefix/bin/korvane-sim" --quiet --csv default.csv --plot default.svg) \
  || fail "installed korvane-sim without arguments failed"
[ "$(wc -l < "$work/default.csv")" -eq 241 ] || fail "the default trace has the wrong length"
grep -q '<svg' "$work/default.svg" || fail "the default plot is no SVG"
"$prefix/bin/korvane-sim" --quiet \
  --config "$prefix/share/korvane/examples/two-rooms-config.json" \
  --scenario "$prefix/share/korvane/examples/two-rooms-scenario.json" --csv "$work/two.csv" \
  || fail "installed korvane-sim on the installed two-rooms example failed"
"$prefix/bin/korvane-sim" 2>&1 >/dev/null | grep -q "library:       $library" \
  || fail "installed korvane-sim did not load the installed library"
# Each installed example names a schema installed beside it, and they pass as tests.
for example in "$prefix"/share/korvane/examples/*.json "$prefix"/share/korvane/examples/exports/*.json; do
  schema=$(sed -n 's/^ *"\$schema": *"\([^"]*\)".*/\1/p' "$example")
  [ -n "$schema" ] && [ -f "$(dirname "$example")/$schema" ] \
    || fail "$example names the schema '$schema', which was not installed"
done
for folder in "$prefix/share/korvane/examples" "$prefix/share/korvane/examples/exports"; do
  [ -n "$(ls "$folder"/*-scenario.json 2>/dev/null)" ] || fail "$folder holds no scenario"
  env -u KORVANE_SHARD -u JOB_COMPLETION_INDEX "$prefix/bin/korvane-sim" test "$folder" >/dev/null \
    || fail "the installed examples in $folder do not pass korvane-sim test"
done
# korvane-gateway, where the build has one, beside korvane-sim and loading the installed plug-in.
if [ -n "${build_dir:-}" ] && [ -n "$(find "$build_dir" -name korvane-gateway -type f -perm -u+x | head -n 1)" ]; then
  [ -x "$prefix/bin/korvane-gateway" ] || fail "bin/korvane-gateway was not installed"
  "$prefix/bin/korvane-gateway" --version | grep -qx "library $library: Korvane .*" \
    || fail "installed korvane-gateway did not load the installed library"
fi
echo "install check: passed ($prefix)"
