#!/usr/bin/env bash
# The same play with torvane_hosts and with ansible.builtin.lineinfile against the same fleet
# (fleet.sh: sshd targets in mount namespaces of their own, each with a bind-mounted
# /etc/hosts), timed side by side, the two taking turns in each round: a play of many names on
# fresh files (every task changes its file) and the same play again (none does). Prints the
# median of each and whether torvane_hosts is no slower than lineinfile (goal <= 1x). lineinfile
# writes a bind-mounted /etc/hosts only with unsafe_writes, which its play sets; torvane_hosts
# needs nothing of the kind. Ansible's connections are kept open between tasks
# (ControlPersist), as an administrator's are.
#
# Usage: fleet_bench.sh PROGRAM COLLECTIONS [ROUNDS]   (as root; 5 rounds by default)

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source=fleet.sh
source "$(dirname "${BASH_SOURCE[0]}")/fleet.sh" || exit 1
set -u

program=$(realpath "${1:?usage: fleet_bench.sh PROGRAM COLLECTIONS [ROUNDS]}")
collections=$(realpath "${2:?usage: fleet_bench.sh PROGRAM COLLECTIONS [ROUNDS]}")
readonly rounds=${3:-5} targets=8 names_per_play=24
fleet_can_run

scratch=$(mktemp -d -t torvane-fleet-bench.XXXXXX)
chmod 755 "$scratch"
started_pids=()
names=()
cleanup() {
    local name
    # The connections that Ansible keeps open, then the targets.
    for name in "${names[@]}"; do
        ssh "${fleet_ssh_options[@]}" -o ControlPath="$scratch/cp/%C" -p "${port[$name]}" \
            -O exit root@127.0.0.1 2>/dev/null
    done
    stop_started_processes
    rm -rf "$scratch"
}
trap cleanup EXIT

fleet_begin "$scratch" "$collections"
mkdir "$scratch/bin"
install -m 755 "$program" "$scratch/bin/torvane-hosts"
readonly initial=$'127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n# fleet\n'
for i in $(seq 1 "$targets"); do
    names+=("t$i")
    fleet_start "t$i" "$scratch/bin" "$initial"
done
fleet_configure "$targets" "-o ControlMaster=auto -o ControlPersist=120s -o ControlPath=$scratch/cp/%C" \
    "fleet=${names[*]}"

{
    echo "bench_names:"
    for k in $(seq 1 "$names_per_play"); do
        echo "  - { name: n$k.bench.test, address: 10.50.0.$k }"
    done
} >"$scratch/names.yml"
cat >"$scratch/torvane.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  tasks:
    - name: the names with torvane_hosts
      velquist.torvane.torvane_hosts:
        name: "{{ item.name }}"
        address: "{{ item.address }}"
      loop: "{{ bench_names }}"
EOF
cat >"$scratch/lineinfile.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  tasks:
    - name: the names with lineinfile
      ansible.builtin.lineinfile:
        path: /etc/hosts
        regexp: "\\s{{ item.name | regex_escape }}(\\s|$)"
        line: "{{ item.address }}\t{{ item.name }}"
        unsafe_writes: true
      loop: "{{ bench_names }}"
EOF

fresh_files() {
    local name
    for name in "${names[@]}"; do printf '%s' "$initial" >"$scratch/$name/hosts"; done
}
# timed TOOL KIND: runs TOOL's play, appends its seconds to SCRATCH/TOOL.KIND; gives up when it
# fails or changes not what KIND says.
timed() {
    local tool="$1" kind="$2" start end want=1
    [[ "$kind" == unchanged ]] && want=0
    start=$(date +%s.%N)
    fleet_play "$tool-$kind" "$tool.yml" -e "@$scratch/names.yml"
    end=$(date +%s.%N)
    ((status == 0)) || give_up "$tool: the play succeeds (status $status)"
    [[ "$(fleet_field "$tool-$kind" changed | cut -f 2 | sort -u)" == "$want" ]] ||
        give_up "$tool: the $kind play changes what it should"
    awk -v start="$start" -v end="$end" 'BEGIN { print end - start }' >>"$scratch/$tool.$kind"
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A first play of each opens the connections, outside the figures.
fresh_files
fleet_play warm-up torvane.yml -e "@$scratch/names.yml"
fleet_play warm-up lineinfile.yml -e "@$scratch/names.yml"
for round in $(seq 1 "$rounds"); do
    order=(torvane lineinfile)
    ((round % 2 == 0)) && order=(lineinfile torvane)
    for tool in "${order[@]}"; do
        fresh_files
        timed "$tool" changing
        timed "$tool" unchanged
    done
    say "round $round of $rounds done"
done

say "The same play of $names_per_play names on $targets targets, $rounds rounds, median seconds:"
printf '%-12s %10s %10s\n' "" torvane lineinfile
missed=0
for kind in changing unchanged; do
    ours=$(median "$scratch/torvane.$kind")
    theirs=$(median "$scratch/lineinfile.$kind")
    ratio=$(awk -v ours="$ours" -v theirs="$theirs" 'BEGIN { print ours / theirs }')
    printf '%-12s %10.2f %10.2f   %.2fx\n' "$kind" "$ours" "$theirs" "$ratio"
    awk -v ratio="$ratio" 'BEGIN { exit !(ratio > 1) }' && missed=1
done
if ((missed)); then
    say "goal missed: torvane_hosts is slower than lineinfile (goal <= 1x)"
else
    say "goal met: torvane_hosts is no slower than lineinfile (goal <= 1x)"
fi
