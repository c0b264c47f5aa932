#!/usr/bin/env bash
# A parent project that adds Korvane with add_subdirectory configures without
# Korvane's test suites, and still gets them when it asks for them.
# Usage: subproject.sh SOURCE_DIR CXX_COMPILER [CMAKE]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
cxx=$2
cmake=${3:-$(command -v cmake)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "subproject: $*" >&2; exit 1; }

mkdir "$work/parent"
cat > "$work/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.18)
project(Parent LANGUAGES CXX)
add_subdirectory("$source_dir" korvane)
PARENT
# Configure only: whether a suite is built shows in the generated targets.
configure() {
  local build=$1
  shift
  "$cmake" -G "Unix Makefiles" -S "$work/parent" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" "$@" > "$build.log" 2>&1 \
    || { cat "$build.log" >&2; fail "the parent project does not configure ($*)"; }
  "$cmake" --build "$build" --target help > "$build.targets"
}
configure "$work/default"
grep -q '^\.\.\. Korvane$' "$work/default.targets" || fail "the parent project lacks the plug-in target"
! grep -q '_tests$' "$work/default.targets" || fail "the parent project builds Korvane's tests: $(grep '_tests$' "$work/default.targets" | head -3)"
configure "$work/asked" -DKORVANE_BUILD_TESTS=ON
grep -q '^\.\.\. value_model_tests$' "$work/asked.targets" || fail "KORVANE_BUILD_TESTS=ON in a parent project builds no tests"
echo "subproject: passed"
