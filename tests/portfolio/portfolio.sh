#!/usr/bin/env bash
# A portfolio across machines: the examples run in three shards on three
# hosts, each a network namespace of this machine with its own address and
# Debian's sshd, driven by GNU parallel --sshlogin as docs/test-runner.md
# shows; every scenario runs once and the merged report is a single run's.
# Each machine writes its report into a folder only it sees (a tmpfs in its
# own mount namespace), so the report reaches the merge only through
# parallel's --return, as from a real machine. Needs root for the
# namespaces; exits 77 without.
# Usage: portfolio.sh KORVANE_SIM LIBRARY EXAMPLES_DIR
set -euo pipefail
sim=$(realpath "$1")
library=$(realpath "$2")
examples=$(realpath "$3")
fail() { echo "portfolio: $*" >&2; exit 1; }
skip() { echo "portfolio: $*; skipped" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "making network namespaces needs root"
command -v parallel > /dev/null || fail "GNU parallel is missing (scripts/install-packages installs it)"
command -v rsync > /dev/null || fail "rsync, which parallel --return uses, is missing (scripts/install-packages installs it)"
[ -x /usr/sbin/sshd ] || fail "sshd is missing (scripts/install-packages installs openssh-server)"

work=$(mktemp -d)
tag=kvpf$$
namespaces=() sshds=() made_run_sshd=
cleanup() {
  for pid in "${sshds[@]}"; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
  for ns in "${namespaces[@]}"; do
    # The namespace's end frees its veth only once nothing holds it; the host's end goes at once.
    ip link del "$ns-h" 2> /dev/null
    ip netns del "$ns" 2> /dev/null
  done
  [ -n "$made_run_sshd" ] && rmdir /run/sshd 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# sshd wants its privilege separation folder, which its service makes at boot.
if [ ! -d /run/sshd ]; then mkdir -m 755 /run/sshd && made_run_sshd=1; fi

mkdir -m 700 "$work/remote"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
subnet=$((64 + $$ % 128))
logins=()
: > "$work/ssh_config"
for i in 1 2 3; do
  ns=$tag-$i
  ip netns add "$ns" 2> /dev/null || skip "cannot make a network namespace"
  namespaces+=("$ns")
  host=10.231.$subnet.$((i * 4 + 1)) guest=10.231.$subnet.$((i * 4 + 2))
  ip link add "$ns-h" type veth peer name "$ns-g"
  ip link set "$ns-g" netns "$ns"
  ip addr add "$host/30" dev "$ns-h"
  ip link set "$ns-h" up
  ip -n "$ns" addr add "$guest/30" dev "$ns-g"
  ip -n "$ns" link set "$ns-g" up
  ip -n "$ns" link set lo up
  # The machine's own folder: a tmpfs over $work/remote that this side never sees.
  ip netns exec "$ns" unshare -m --propagation private sh -c \
    'mount -t tmpfs -o size=16m,mode=700 korvane-remote "$0" && exec "$@"' "$work/remote" \
    /usr/sbin/sshd -D -e -f /dev/null -h "$work/host_key" \
    -o ListenAddress="$guest:2222" -o AuthorizedKeysFile="$work/authorized_keys" -o StrictModes=no \
    -o PasswordAuthentication=no -o KbdInteractiveAuthentication=no -o UsePAM=no \
    -o PermitRootLogin=prohibit-password -o PidFile=none 2> "$work/sshd-$i.log" &
  sshds+=($!)
  printf 'Host machine%s\n  HostName %s\n  Port 2222\n  User %s\n  IdentityFile %s\n  BatchMode yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n  LogLevel ERROR\n' \
    "$i" "$guest" "$(id -un)" "$work/client_key" >> "$work/ssh_config"
  logins+=("machine$i")
done
# Each sshd listening (bounded wait).
for i in 1 2 3; do
  for _ in $(seq 500); do
    ssh -F "$work/ssh_config" "machine$i" true 2> /dev/null && continue 2
    kill -0 "${sshds[$((i - 1))]}" 2> /dev/null || fail "sshd $i did not start: $(cat "$work/sshd-$i.log")"
    sleep 0.02
  done
  fail "sshd $i does not answer: $(cat "$work/sshd-$i.log")"
done

# The docs' command, the machines' names from the ssh configuration; each job says which address it ran on.
sshlogins=$(IFS=,; echo "${logins[*]}")
PARALLEL_SSH="ssh -F $work/ssh_config" parallel -j1 --sshlogin "$sshlogins" --return "$work/remote/korvane-{}.xml" \
  "cd $work/remote && env -u KORVANE_SHARD $sim test $examples --library $library --shard {}/3 --junit korvane-{}.xml > ../shard-{}.out; echo \$SSH_CONNECTION" \
  ::: 1 2 3 > "$work/jobs.out" || fail "a shard failed: $(cat "$work"/shard-*.out 2> /dev/null)"
addresses=$(awk 'NF == 4 { print $3 }' "$work/jobs.out" | sort -u | wc -l)
[ "$addresses" -eq 3 ] || fail "the shards did not run on three machines: $(cat "$work/jobs.out")"

env -u KORVANE_SHARD "$sim" test "$examples" --library "$library" --junit "$work/single.xml" > /dev/null \
  || fail "the single run failed"
for i in 1 2 3; do
  [ -f "$work/remote/korvane-$i.xml" ] || fail "shard $i's report did not come back with --return"
done
"$sim" report merge "$work"/remote/korvane-1.xml "$work"/remote/korvane-2.xml "$work"/remote/korvane-3.xml --junit "$work/merged.xml" \
  > "$work/merge.out" || fail "the merge refused the shards' reports: $(cat "$work/merge.out")"
untimed() { sed -e 's/time="[0-9.]*"/time="T"/g' -e 's/ in [0-9.]* s/ in T s/g' "$1"; }
diff <(untimed "$work/single.xml") <(untimed "$work/merged.xml") >&2 \
  || fail "the merged report is not the single run's"
scenarios=$(grep -c '<testcase ' "$work/single.xml")
ran=$(cat "$work"/shard-*.out | grep -c '^PASS\|^FAIL\|^ERROR')
[ "$ran" -eq "$scenarios" ] || fail "$ran results from the shards for $scenarios scenarios"
echo "portfolio: passed ($scenarios scenarios over 3 machines, $(cat "$work/merge.out"))"
