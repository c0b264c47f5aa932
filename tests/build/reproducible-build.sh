#!/usr/bin/env bash
# Two checkouts of the same sources in folders of different names and depths
# build the same libKorvane.so and the same Debian packages, byte for byte,
# as reproducible-build checks require; the plug-in's located messages name
# its files relative to the source tree.
# Usage: reproducible-build.sh SOURCE_DIR BUILD_TYPE CXX_COMPILER [CMAKE]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_type=$2
cxx=$3
cmake=${4:-$(command -v cmake)}
cpack=$(dirname "$cmake")/cpack
fail() { echo "reproducible build: $*" >&2; exit 1; }
if ! git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "reproducible build: $source_dir is not a git checkout; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files git tracks, as they stand in the working tree (edits included):
# a checkout without the build trees, copied at its own time.
checkouts=("$work/one/korvane" "$work/second-place/deeper/src")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
build() {
  local checkout=$1
  mkdir -p "$checkout"
  git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$checkout"
  "$cmake" -S "$checkout" -B "$checkout/build/repro" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_PREFIX=/usr -DKORVANE_BUILD_TESTS=OFF > "$checkout.log" 2>&1
  "$cmake" --build "$checkout/build/repro" -j3 --target Korvane korvane-sim >> "$checkout.log" 2>&1
  "$cpack" --config "$checkout/build/repro/CPackConfig.cmake" -B "$checkout/packages" >> "$checkout.log" 2>&1
}
pids=()
for checkout in "${checkouts[@]}"; do
  build "$checkout" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { cat "${checkouts[$i]}.log" >&2; fail "the build in ${checkouts[$i]} failed"; }
done

one=${checkouts[0]} two=${checkouts[1]}
library=build/repro/zologics/Korvane/libKorvane.so
for checkout in "$one" "$two"; do
  ! grep -q -a -F "$checkout" "$checkout/$library" || fail "$checkout/$library holds its checkout's path"
done
# The path part of a located message, as the library carries it.
grep -q -a -x -F "zologics/Korvane/Logic.cpp" <(strings "$one/$library") \
  || fail "libKorvane.so does not name zologics/Korvane/Logic.cpp relative to the source tree"
build_id() { readelf -n "$1" | sed -n 's/.*Build ID: //p'; }
[ -n "$(build_id "$one/$library")" ] || fail "libKorvane.so has no build-id note"
[ "$(build_id "$one/$library")" = "$(build_id "$two/$library")" ] || fail "the build-id notes differ"
cmp "$one/$library" "$two/$library" || fail "the two libKorvane.so differ"

count=0
for deb in "$one"/packages/*.deb; do
  name=$(basename "$deb")
  [ -f "$two/packages/$name" ] || fail "$name was built only in $one"
  if ! cmp "$deb" "$two/packages/$name"; then
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$two/packages/$name") >&2 || true
    diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$two/packages/$name") >&2 || true
    fail "the two $name differ"
  fi
  count=$((count + 1))
done
[ "$count" -eq 2 ] || fail "expected 2 packages, found $count"
echo "reproducible build: passed (libKorvane.so and $count packages byte-identical)"
