#!/usr/bin/env bash
# The ABI check itself: against a baseline of a probe library's first release,
# a release that only adds a function is reported and passes, one that changes
# a type's layout fails with abidiff's report.
# Usage: check-abi-check.sh SOURCE_DIR [CXX]
set -euo pipefail
source_dir=$1
cxx=${2:-c++}
probe=$source_dir/tests/abi/probe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ABI check self-test: $*" >&2; exit 1; }

for release in 1 2 3; do
  "$cxx" -g -O2 -shared -fPIC -DPROBE_RELEASE=$release "$probe/Probe.cpp" -o "$work/libprobe$release.so"
done
"$source_dir/abi/abi.sh" dump "$work/libprobe1.so" "$source_dir" "$probe" > "$work/baseline.abi"
grep -q "path='tests/abi/probe/Probe.h'\|<elf-symbol name='_ZN5probe4areaERKNS_5PointE'" "$work/baseline.abi" \
  || fail "the baseline does not describe the probe"
! grep -q "$source_dir" "$work/baseline.abi" || fail "the baseline keeps the checkout's path"

"$source_dir/abi/abi.sh" compare "$work/baseline.abi" "$work/libprobe1.so" "$source_dir" "$probe" > "$work/same.log" \
  || { cat "$work/same.log"; fail "the same release was refused"; }
grep -q "same ABI" "$work/same.log" || fail "the same release was not reported as the same ABI"

"$source_dir/abi/abi.sh" compare "$work/baseline.abi" "$work/libprobe2.so" "$source_dir" "$probe" > "$work/added.log" \
  || { cat "$work/added.log"; fail "a compatible addition was refused"; }
grep -q "perimeter" "$work/added.log" || { cat "$work/added.log"; fail "the added function was not reported"; }

if "$source_dir/abi/abi.sh" compare "$work/baseline.abi" "$work/libprobe3.so" "$source_dir" "$probe" \
     > "$work/broken.log" 2>&1; then
  cat "$work/broken.log"
  fail "a changed layout passed"
fi
grep -q "Point" "$work/broken.log" && grep -q "INCOMPATIBLE" "$work/broken.log" \
  || { cat "$work/broken.log"; fail "the break came without abidiff's report"; }
echo "ABI check self-test: passed"
