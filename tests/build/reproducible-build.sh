#!/usr/bin/env bash
# Two checkouts of the same sources in folders of different names and depths,
# one built inside its checkout and one beside it, build the same
# libKorvane.so, korvane-sim, korvane-gateway and Debian packages, byte for byte,
# as reproducible-build checks require; the plug-in's located messages name
# its files relative to the source tree.
# Usage: reproducible-build.sh SOURCE_DIR BUILD_TYPE CXX_COMPILER [CMAKE [BUILD_DIR]]
#   BUILD_DIR: a finished build of SOURCE_DIR inside it, configured for /usr with
#   the same type and compiler, taken as the first of the two (its test suites
#   built or not, its products must not differ); only a copy is then built here.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_type=$2
cxx=$3
cmake=${4:-$(command -v cmake)}
reused=${5:+$(cd "$5" && pwd)}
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
# The first builds inside its checkout, the second in a folder of its own.
builds=("$work/one/korvane/build/repro" "$work/second-place/out")
if [ -n "$reused" ]; then
  case "$reused/" in
    "$source_dir"/*) ;;
    *) fail "$reused is not a build inside $source_dir" ;;
  esac
  checkouts[0]=$source_dir builds[0]=$reused
fi
# The commit a build names: a copy has no .git and is told the one its checkout names.
commit_of() { readelf -p .note.korvane.commit "$1" 2> /dev/null | sed -n 's/^ *\[ *[0-9a-f]*\]  //p' | grep -vx Korvane || true; }
commit=
[ -z "$reused" ] || commit=$(commit_of "$(find "$reused" -name libKorvane.so -type f -not -path '*/_CPack_Packages/*' | head -n 1)")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
build() {
  local checkout=$1 build=$2
  mkdir -p "$checkout"
  if [ "$checkout" = "$source_dir" ]; then
    # Built already: only its packages are made, beside the copy's.
    "$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages-of-source" > "$work/source.log" 2>&1
    return
  fi
  git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$checkout"
  "$cmake" -S "$checkout" -B "$build" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_PREFIX=/usr -DKORVANE_BUILD_TESTS=OFF \
    -DKORVANE_BUILD_COMMIT="$commit" > "$checkout.log" 2>&1
  # As wide as the machine: it is the longest test, started first beside the rest.
  "$cmake" --build "$build" -j"$(nproc)" --target Korvane korvane-sim korvane-gateway >> "$checkout.log" 2>&1
  "$cpack" --config "$build/CPackConfig.cmake" -B "$checkout/packages" >> "$checkout.log" 2>&1
}
pids=()
for i in "${!checkouts[@]}"; do
  build "${checkouts[$i]}" "${builds[$i]}" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  log=${checkouts[$i]}.log
  [ "${checkouts[$i]}" != "$source_dir" ] || log=$work/source.log
  wait "${pids[$i]}" || { cat "$log" >&2; fail "the build in ${checkouts[$i]} failed"; }
done

# Each build's plug-in and korvane-sim, wherever the build lays them out.
built() { find "$1" -name "$2" -type f -not -path '*/_CPack_Packages/*' | head -n 1; }
for i in 0 1; do
  for name in libKorvane.so korvane-sim korvane-gateway; do
    file=$(built "${builds[$i]}" $name)
    [ -n "$file" ] || fail "${builds[$i]} holds no $name"
    ! grep -q -a -F "${checkouts[$i]}" "$file" || fail "$file holds its checkout's path"
    ! grep -q -a -F "${builds[$i]}" "$file" || fail "$file holds its build folder's path"
  done
done
one=$(built "${builds[0]}" libKorvane.so) two=$(built "${builds[1]}" libKorvane.so)
# The path part of a located message, as the library carries it.
grep -q -a -x -F "zologics/Korvane/Logic.cpp" <(strings "$one") \
  || fail "libKorvane.so does not name zologics/Korvane/Logic.cpp relative to the source tree"
build_id() { readelf -n "$1" | sed -n 's/.*Build ID: //p'; }
[ -n "$(build_id "$one")" ] || fail "libKorvane.so has no build-id note"
[ "$(build_id "$one")" = "$(build_id "$two")" ] || fail "the build-id notes differ"
# Both name the commit of the checkout they come from; two copies (no .git) name none, of an
# enclosing repository or otherwise.
for i in 0 1; do
  for name in libKorvane.so korvane-sim korvane-gateway; do
    [ "$(commit_of "$(built "${builds[$i]}" $name)")" = "$commit" ] \
      || fail "${builds[$i]}'s $name names the commit '$(commit_of "$(built "${builds[$i]}" $name)")', not '$commit'"
  done
done
cmp "$one" "$two" || fail "the two libKorvane.so differ"
cmp "$(built "${builds[0]}" korvane-sim)" "$(built "${builds[1]}" korvane-sim)" \
  || fail "the two korvane-sim differ"
cmp "$(built "${builds[0]}" korvane-gateway)" "$(built "${builds[1]}" korvane-gateway)" \
  || fail "the two korvane-gateway differ"

count=0
packages_one=${checkouts[0]}/packages packages_two=${checkouts[1]}/packages
[ -z "$reused" ] || packages_one=$work/packages-of-source
for deb in "$packages_one"/*.deb; do
  name=$(basename "$deb")
  [ -f "$packages_two/$name" ] || fail "$name was built only from ${checkouts[0]}"
  if ! cmp "$deb" "$packages_two/$name"; then
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$packages_two/$name") >&2 || true
    diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$packages_two/$name") >&2 || true
    fail "the two $name differ"
  fi
  count=$((count + 1))
done
[ "$count" -eq 3 ] || fail "expected 3 packages (korvane, korvane-dev, korvane-gateway), found $count"
echo "reproducible build: passed (libKorvane.so, korvane-sim and $count packages byte-identical)"
