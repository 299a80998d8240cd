#!/usr/bin/env bash
# The Ansible module driven as an administrator drives a fleet: eight targets, each an sshd on
# a loopback port in a mount namespace of its own, with its own /etc/hosts (a file of the
# test's, bind-mounted over it) and the built torvane-hosts as /usr/local/bin/torvane-hosts.
# Debian's ansible-playbook reaches them over ssh with a key, known hosts and a configuration
# of the test's own, in a scratch folder. Each step is judged from every task's result (recorded
# by callback_plugins/fleet_record.py),
# the targets' files (bytes, inode, modification time) and each target's own resolver (getent,
# run inside its namespace):
#   - a first run changes every target, and each resolver answers the new address;
#   - a second run changes none and leaves every file as it was, byte for byte;
#   - check mode and diff mode show the change and write nothing;
#   - a remap and a removal take effect;
#   - a set loaded and switched on takes its names from the other lines on every target, and
#     switched off gives them back byte for byte; the same task again changes none; check mode
#     and diff mode show both changes;
#   - a target whose hosts file is mounted read-only fails alone, with the reason;
#   - a play of many names with as many forks as targets, while each target adds a fixed number of
#     names of its own with torvane-hosts before, during and after it, loses no line;
#   - a target without torvane-hosts says so; a refused address fails with the program's
#     message;
#   - lineinfile cannot write the same bind-mounted files without unsafe_writes;
#   - each target's history holds every change made to it, in order, and nothing else.
# The machine's own /etc/hosts and ssh configuration are never touched.
#
# Usage: fleet_test.sh PROGRAM COLLECTIONS
#   PROGRAM      the built torvane-hosts
#   COLLECTIONS  the folder that holds ansible_collections/velquist/torvane
# Needs root (mount namespaces, sshd); where it cannot run it exits 77, or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source=fleet.sh
source "$(dirname "${BASH_SOURCE[0]}")/fleet.sh" || exit 1
set -u

program=$(realpath "${1:?usage: fleet_test.sh PROGRAM COLLECTIONS}")
collections=$(realpath "${2:?usage: fleet_test.sh PROGRAM COLLECTIONS}")
readonly targets=8

[[ -x "$program" ]] || give_up "no program at '$program'"
[[ -f "$collections/ansible_collections/velquist/torvane/plugins/modules/torvane_hosts.py" ]] ||
    give_up "no collection velquist.torvane under '$collections'"
fleet_can_run

# What must stay as it was.
machine_state() {
    sha256sum /etc/hosts
    find /etc/ssh /etc -maxdepth 1 \( -path /etc/ssh -o -iname '*hosts*' \) -printf '%p %s %T@\n'
    find /etc/ssh -printf '%p %s %T@\n' | sort
}
machine_before=$(machine_state)
readonly machine_before

scratch=$(mktemp -d -t torvane-fleet.XXXXXX)
chmod 755 "$scratch"
started_pids=()
cleanup() {
    local status=$?
    step_done
    stop_started_processes
    rm -rf "$scratch"
    if [[ "$(machine_state)" != "$machine_before" ]]; then
        say "FAIL: the machine's own /etc/hosts or ssh configuration changed"
        exit 1
    fi
    exit "$status"
}
trap cleanup EXIT
on_first_failure() {
    local log
    for log in "$scratch"/*/sshd.log; do
        [[ -s "$log" ]] && say "    ${log#"$scratch/"}: $(tail -n 3 "$log" | tr '\n' ' ')"
    done
}

# --- The keys, the targets and their sshd -------------------------------------------------
fleet_begin "$scratch" "$collections"
mkdir "$scratch/bin" "$scratch/empty-bin"
install -m 755 "$program" "$scratch/bin/torvane-hosts"
install -D -m 644 "$(dirname "$program")/../share/locale/zh/LC_MESSAGES/torvane.mo" \
    "$scratch/share/locale/zh/LC_MESSAGES/torvane.mo"

# The state of a target as it starts: the loopback lines, its own name, and an earlier line
# that maps app.fleet.test elsewhere beside another name.
initial_hosts() {
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n'
    printf '127.0.1.1\t%s.fleet.test %s\n# fleet\n10.9.9.%d\tapp.fleet.test mirror.fleet.test\n' \
        "$1" "$1" "$2"
}

names=()
for i in $(seq 1 "$targets"); do
    names+=("t$i")
    fleet_start "t$i" "$scratch/bin" "$(initial_hosts "t$i" "$i")"
done
fleet_start bare "$scratch/empty-bin" "$(initial_hosts bare 99)"

# Each target is what it should be, as a session over ssh sees it: a namespace of its own (that
# of its sshd), its own hosts file, and torvane-hosts where the PATH finds it (bare: none).
own_namespace=$(readlink /proc/self/ns/mnt)
session_sees() {
    local name="$1" want_program="$2" seen
    seen=$(ssh "${fleet_ssh_options[@]}" -p "${port[$name]}" root@127.0.0.1 \
        'readlink /proc/self/ns/mnt; command -v torvane-hosts || echo none; sha256sum </etc/hosts')
    [[ "$seen" == "$(readlink "/proc/${pid[$name]}/ns/mnt")"$'\n'"$want_program"$'\n'"$(sha256sum <"$scratch/$name/hosts")" &&
        "$(readlink "/proc/${pid[$name]}/ns/mnt")" != "$own_namespace" ]] ||
        { say "    $name: $seen"; return 1; }
}
for name in "${names[@]}"; do
    check "$name: a session over ssh is in the target's namespace, with its hosts file" \
        session_sees "$name" /usr/local/bin/torvane-hosts
done
check "bare: a target without torvane-hosts" session_sees bare none

# --- Ansible's configuration, inventory and plays -----------------------------------------
# One ssh connection a target, which every task and loop item reuses: a connection an item
# would make the many-names step cost most where processes are slow.
fleet_configure "$targets" "-o ControlMaster=auto -o ControlPersist=60s -o ControlPath=$scratch/cp/%C" \
    "fleet=${names[*]}" lone=bare "chinese=t1 t3 t5 t7"
# The odd targets are machines whose locale is Chinese (compiled here: the machine may have
# none but C.UTF-8); the even ones English.
compile_locales "$scratch/locale" zh_CN
cat >>"$scratch/inventory" <<EOF
[chinese:vars]
target_environment={"LOCPATH": "$scratch/locale", "LC_ALL": "zh_CN.UTF-8"}
EOF
cat >"$scratch/map.yml" <<'EOF'
- hosts: "{{ targets | default('fleet') }}"
  gather_facts: false
  environment: "{{ target_environment | default({}) }}"
  tasks:
    - name: the mapping of the run
      velquist.torvane.torvane_hosts:
        name: "{{ fleet_name }}"
        address: "{{ fleet_address | default(omit) }}"
        state: "{{ fleet_state | default('present') }}"
EOF
cat >"$scratch/staging.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  environment: "{{ target_environment | default({}) }}"
  tasks:
    - name: the staging set
      velquist.torvane.torvane_hosts_set: &staging
        name: staging
        mappings:
          - { domain: mirror.fleet.test, address: 10.40.0.1 }
          - { domain: "{{ inventory_hostname }}.fleet.test", address: 10.40.0.2 }
          - { domain: api.fleet.test, address: 10.40.0.3 }
        state: "{{ staging_state }}"
    - name: the same again, which finds it done
      velquist.torvane.torvane_hosts_set: *staging
      when: not ansible_check_mode
EOF
cat >"$scratch/many.yml" <<'EOF'
- hosts: fleet
  gather_facts: false
  environment: "{{ target_environment | default({}) }}"
  tasks:
    - name: many names
      velquist.torvane.torvane_hosts:
        name: "{{ item.name }}"
        address: "{{ item.address }}"
      loop: "{{ fleet_names }}"
EOF

play() { fleet_play "$@"; }
field() { fleet_field "$@"; }
# every RUN FIELD VALUE [HOST...]: FIELD is VALUE on each of the hosts, all targets by default.
every() {
    local run="$1" what="$2" value="$3"
    shift 3
    local hosts=("$@") name got seen
    ((${#hosts[@]})) || hosts=("${names[@]}")
    got=$(field "$run" "$what")
    for name in "${hosts[@]}"; do
        seen=$(grep "^$name"$'\t' <<<"$got")
        [[ "$seen" == "$name"$'\t'"$value" ]] || { say "    $run $what: '$seen'"; return 1; }
    done
}

# What a target's resolver answers for a name, inside its namespace, from its files only.
answers() { nsenter -t "${pid[$1]}" -m -r getent -s files ahostsv4 "$2" | awk 'NR == 1 { print $1 }'; }
answers_everywhere() { # NAME ADDRESS (empty: no answer)
    local name
    for name in "${names[@]}"; do
        [[ "$(answers "$name" "$1")" == "$2" ]] || { say "    $name answers '$(answers "$name" "$1")'"; return 1; }
    done
}
# What each target's file is: bytes, inode and modification time.
file_states() {
    local name
    for name in "${names[@]}"; do
        printf '%s %s\n' "$name" "$(stat -c '%i %Y.%y' "$scratch/$name/hosts")"
        sha256sum <"$scratch/$name/hosts"
    done
}

step "a first run changes every target"
play first map.yml -e fleet_name=app.fleet.test -e fleet_address=10.20.0.5
check "it succeeds (status $status)" test "$status" == 0
check "  every target changed" every first changed 1
check "  each with the code added" every first code added
check "  no target failed" every first failed 0
check "  every resolver answers the new address" answers_everywhere app.fleet.test 10.20.0.5
mirror_kept() {
    local i
    for i in $(seq 1 "$targets"); do
        [[ "$(answers "t$i" mirror.fleet.test)" == "10.9.9.$i" ]] ||
            { say "    t$i answers '$(answers "t$i" mirror.fleet.test)'; its file:" \
                "$(tr '\n\t' '| ' <"$scratch/t$i/hosts")"; return 1; }
    done
}
check "  the earlier line kept its other name" mirror_kept

step "a second run changes none"
states=$(file_states)
play second map.yml -e fleet_name=app.fleet.test -e fleet_address=10.20.0.5
check "it succeeds (status $status)" test "$status" == 0
check "  no target changed" every second changed 0
check "  each with the code in_effect" every second code in_effect
check "  every file as it was: bytes, inode and modification time" \
    test "$(file_states)" == "$states"

step "check mode and diff mode write nothing"
play checked map.yml --check --diff -e fleet_name=app.fleet.test -e fleet_address=10.20.0.6
check "check mode succeeds (status $status)" test "$status" == 0
check "  every target would change" every checked changed 1
shows_the_change() {
    local name diff
    for name in "${names[@]}"; do
        diff=$(grep "^$name"$'\t' <(field checked diff))
        [[ "$diff" == *"\\n-10.20.0.5"$'\t'"app.fleet.test\\n+10.20.0.6"$'\t'"app.fleet.test\\n"* &&
            "$diff" == *"--- /etc/hosts\\n+++ /etc/hosts\\n@@ "* ]] ||
            { say "    $diff"; return 1; }
    done
}
check "  diff mode shows the line that would go and the one that would come" shows_the_change
check "  every file as it was" test "$(file_states)" == "$states"
check "  every resolver still answers the old address" answers_everywhere app.fleet.test 10.20.0.5
play checked-only map.yml --check -e fleet_state=absent -e fleet_name=app.fleet.test
check "check mode alone: every target would change, shows no diff" \
    every checked-only changed 1
check "  and no diff" every checked-only diff ""
check "  every file as it was" test "$(file_states)" == "$states"

step "a remap and a removal take effect"
play remap map.yml --diff -e fleet_name=app.fleet.test -e fleet_address=10.20.0.6
check "the remap succeeds (status $status)" test "$status" == 0
check "  every target changed" every remap changed 1
check "  every resolver answers the new address" answers_everywhere app.fleet.test 10.20.0.6
one_line_left() {
    local name
    for name in "${names[@]}"; do
        [[ "$(grep -c 'app\.fleet\.test' "$scratch/$name/hosts")" == 1 ]] || return 1
    done
}
check "  one line names it on each target" one_line_left
play removal map.yml -e fleet_state=absent -e fleet_name=app.fleet.test
check "the removal succeeds (status $status)" test "$status" == 0
check "  every target changed" every removal changed 1
check "  each with the code removed" every removal code removed
check "  no resolver knows the name" answers_everywhere app.fleet.test ""
play removal-again map.yml -e fleet_state=absent -e fleet_name=app.fleet.test
check "a second removal changes none" every removal-again changed 0
check "  each with the code not_present" every removal-again code not_present

step "a set switched on and off on every target"
# Each target's file as the step starts: its own name beside its short one on one line, and
# mirror.fleet.test alone on another. The set takes the first name of the one (the short name
# stays on a line of its own) and the other line whole, and adds a name that no line has.
staging_files() { # keep | on | off: keeps each file, or judges it against the kept one
    python3 - "$1" "$scratch" "${names[@]}" <<'PY'
import shutil, sys

mode, scratch, names = sys.argv[1], sys.argv[2], sys.argv[3:]
bad = False
for name in names:
    path = "%s/%s/hosts" % (scratch, name)
    if mode == "keep":
        shutil.copyfile(path, path + ".before-staging")
        continue
    with open(path + ".before-staging", "rb") as kept:
        before = kept.read().decode()
    own = "127.0.1.1\t%s.fleet.test %s\n" % (name, name)
    mirror = "10.9.9.%s\tmirror.fleet.test\n" % name[1:]
    lines = ["10.40.0.1\tmirror.fleet.test\n", "10.40.0.2\t%s.fleet.test\n" % name,
             "10.40.0.3\tapi.fleet.test\n"]
    if mode == "on":
        if before.count(own) != 1 or before.count(mirror) != 1:
            print("    %s: the file before lacks %r or %r" % (name, own, mirror))
            bad = True
        taken = "#[torvane-taken staging]"
        expected = before.replace(own, taken + own + "127.0.1.1\t%s #[torvane-rest]\n" % name)
        expected = expected.replace(mirror, taken + mirror)
        expected += "#[torvane-set staging on]\n" + "".join(lines)
    else:
        expected = before + "#[torvane-set staging off]\n" + "".join("#[off]" + l for l in lines)
    expected += "#[torvane-set-end staging]\n"
    with open(path, "rb") as now:
        seen = now.read().decode()
    if seen != expected:
        print("    %s: %r, not %r" % (name, seen, expected))
        bad = True
sys.exit(1 if bad else 0)
PY
}
# What each resolver answers, in one look a target: mirror.fleet.test, the target's own name,
# its short name and api.fleet.test, each the first name of its line (getent prints nothing
# for a name that it does not know, so the one that may have no answer comes last).
staging_answers() { # on | off
    local name out address kind _ seen want
    for name in "${names[@]}"; do
        out=$(nsenter -t "${pid[$name]}" -m -r getent -s files ahostsv4 mirror.fleet.test \
            "$name.fleet.test" "$name" api.fleet.test)
        seen=""
        while read -r address kind _; do
            [[ "$kind" == STREAM ]] && seen+="${seen:+ }$address"
        done <<<"$out"
        want="10.40.0.1 10.40.0.2 127.0.1.1 10.40.0.3"
        [[ "$1" == off ]] && want="10.9.9.${name#t} 127.0.1.1 127.0.1.1"
        [[ "$seen" == "$want" ]] || { say "    $name answers '$seen', not '$want'"; return 1; }
    done
}
check "every resolver answers as the set's names stand before it" staging_answers off
staging_files keep || give_up "the files kept before the set"
states=$(file_states)
play staging-checked staging.yml --check --diff -e staging_state=on
check "check mode succeeds (status $status)" test "$status" == 0
check "  every target would change" every staging-checked changed 1
check "  with the code switched_on" every staging-checked code switched_on
# Two diffs, each named for /etc/hosts: the load's, then the switch's, tried on a copy that
# holds the new lines.
shows_both_changes() {
    local got line name diff load fragment header="--- /etc/hosts\\n+++ /etc/hosts\\n@@ " t=$'\t'
    mapfile -t got < <(field staging-checked diff)
    for name in "${names[@]}"; do
        diff=""
        for line in "${got[@]}"; do [[ "$line" == "$name$t"* ]] && diff=${line#"$name$t"}; done
        load="+#[torvane-set staging off]\\n+#[off]10.40.0.1${t}mirror.fleet.test\\n"
        load+="+#[off]10.40.0.2$t$name.fleet.test\\n+#[off]10.40.0.3${t}api.fleet.test\\n"
        load+="+#[torvane-set-end staging]\\n"
        for fragment in "\\n$header" "$load" \
            "-#[torvane-set staging off]\\n" "+#[torvane-set staging on]\\n" \
            "+#[torvane-taken staging]10.9.9.${name#t}${t}mirror.fleet.test\\n" \
            "+127.0.1.1$t$name #[torvane-rest]\\n"; do
            [[ "$diff" == "$header"*"$fragment"* ]] ||
                { say "    $name: no '$fragment' in $diff"; return 1; }
        done
    done
}
check "  diff mode shows the load and the switch" shows_both_changes
check "  every file as it was" test "$(file_states)" == "$states"
play staging-on staging.yml -e staging_state=on
check "the set goes on (status $status)" test "$status" == 0
check "  on every target, with the code switched_on; the same task again in_effect" \
    every staging-on code switched_on,in_effect
check "  each file: the set's lines, the lines that it took kept whole" staging_files on
check "  every resolver answers the set's addresses, and the short name as before" \
    staging_answers on
play staging-off staging.yml -e staging_state=off
check "the set goes off (status $status)" test "$status" == 0
check "  on every target, with the code switched_off; the same task again in_effect" \
    every staging-off code switched_off,in_effect
check "  each file as before, byte for byte, the set kept off after it" staging_files off
check "  every resolver answers as before" staging_answers off

step "a target whose hosts file cannot be written fails alone"
readonly stuck=t$targets
nsenter -t "${pid[$stuck]}" -m -r mount -o remount,bind,ro /etc/hosts ||
    give_up "$stuck: /etc/hosts read-only in its namespace"
stuck_bytes=$(sha256sum <"$scratch/$stuck/hosts")
play stuck map.yml -e fleet_name=ro.fleet.test -e fleet_address=10.30.0.1
check "the run fails (status $status)" test "$status" != 0
check "  $stuck failed" every stuck failed 1 "$stuck"
check "  with the code write_failed" every stuck code write_failed "$stuck"
check "  alone" every stuck failed 0 "${names[@]:0:targets-1}"
stuck_said() {
    local said
    said=$(field stuck msg | grep "^$stuck"$'\t')
    # $stuck is an even target, whose locale is English.
    [[ "$said" == *'Writing the file "/etc/hosts" failed'*"Read-only file system"* ]] ||
        { say "    $said"; return 1; }
}
check "  with the program's message, which names the file and the reason" stuck_said
check "  its file unchanged" test "$(sha256sum <"$scratch/$stuck/hosts")" == "$stuck_bytes"
check "  the others changed" every stuck changed 1 "${names[@]:0:targets-1}"
the_others_answer() {
    local name
    for name in "${names[@]:0:targets-1}"; do
        [[ "$(answers "$name" ro.fleet.test)" == 10.30.0.1 ]] || return 1
    done
}
check "  and their resolvers answer the address" the_others_answer
nsenter -t "${pid[$stuck]}" -m -r mount -o remount,bind,rw /etc/hosts ||
    give_up "$stuck: /etc/hosts writable again"

step "many names, forks as many as targets, local adds on every target meanwhile"
readonly play_names=16
{
    echo "fleet_names:"
    for k in $(seq 1 "$play_names"); do echo "  - { name: n$k.fleet.test, address: 10.50.0.$k }"; done
} >"$scratch/names.yml"
# Each target adds names of its own with its torvane-hosts, a fixed number paced by the play: a
# few before it starts, one each time the play has written three more of its names there, and a
# few once it has ended. Every add appends, so the order of the file's lines shows which adds
# went in while the play was writing. The pacing reads the file with bash alone: a process per
# look would cost most where processes are slow.
readonly adds_before=4 adds_during=5 adds_after=4
readonly local_adds_total=$((adds_before + adds_during + adds_after))
# How many of the play's lines FILE holds, in play_lines_seen.
count_play_lines() {
    local line
    play_lines_seen=0
    while IFS= read -r line; do
        [[ "$line" == 10.50.0.* ]] && play_lines_seen=$((play_lines_seen + 1))
    done <"$1"
}
# The play has written at least COUNT of its names in FILE, or it has ended.
play_wrote_or_ended() {
    [[ -e "$scratch/play-ended" ]] && return 0
    count_play_lines "$1"
    ((play_lines_seen >= $2))
}
local_adds() { # NAME
    local name="$1" k
    for ((k = 0; k < local_adds_total; k++)); do
        if ((k == adds_before)); then
            echo "$k" >"$scratch/$name/local-adds-before"
        fi
        if ((k >= adds_before && k < adds_before + adds_during)); then
            # A guard against a play that hangs, not a pace: the play's end also ends the wait.
            poll_seconds=300 wait_for play_wrote_or_ended "$scratch/$name/hosts" \
                $(((k - adds_before + 1) * 3)) || return 1
        elif ((k == adds_before + adds_during)); then
            poll_seconds=300 wait_for test -e "$scratch/play-ended" || return 1
        fi
        nsenter -t "${pid[$name]}" -m -r /usr/local/bin/torvane-hosts \
            add "local$k.$name.fleet.test" "10.60.0.$((k + 1))" >/dev/null || return 1
    done
}
local_pids=()
for name in "${names[@]}"; do
    local_adds "$name" &
    local_pids+=("$!")
    started_pids+=("$!")
done
adds_before_done() {
    local name
    for name in "${names[@]}"; do [[ -s "$scratch/$name/local-adds-before" ]] || return 1; done
}
adds_before_in() { poll_seconds=120 wait_for adds_before_done; }
check "the first local adds are in on every target before the play starts" adds_before_in
play many many.yml -f "$targets" -e "@$scratch/names.yml"
touch "$scratch/play-ended"
check "the play succeeds (status $status)" test "$status" == 0
check "  every target changed" every many changed 1
for pid_of_adds in "${local_pids[@]}"; do
    wait_seconds=60 check_ends_with_status_0 "$pid_of_adds" "the local adds of one target"
done
# One pass over each file: each play name on one line of its own, every local add once, no
# other line of theirs, and some local adds between the play's first line and its last.
no_line_lost() {
    local name
    for name in "${names[@]}"; do
        awk -v target="$name" -v play_names="$play_names" -v local_adds="$local_adds_total" '
            {
                for (i = 2; i <= NF; i++) if ($i ~ /^n[0-9]+\.fleet\.test$/) named[$i]++
            }
            /^10\.50\.0\.[0-9]+\t/ {
                if (first_play == 0) first_play = NR
                last_play = NR
                play_line[$0]++
            }
            /^10\.60\./ {
                local_count++
                local_line[$0]++
                local_at[local_count] = NR
            }
            END {
                for (k = 1; k <= play_names; k++) {
                    name = "n" k ".fleet.test"
                    if (named[name] != 1 || play_line["10.50.0." k "\t" name] != 1) {
                        print target ": " name " named " named[name] + 0 " times"; bad = 1
                    }
                }
                for (k = 0; k < local_adds; k++) {
                    line = "10.60.0." (k + 1) "\tlocal" k "." target ".fleet.test"
                    if (local_line[line] != 1) { print target ": local" k " missing"; bad = 1 }
                }
                if (local_count != local_adds) {
                    print target ": " local_count " local lines, not " local_adds; bad = 1
                }
                for (k = 1; k <= local_count; k++)
                    if (local_at[k] > first_play && local_at[k] < last_play) during++
                if (during == 0) { print target ": no local add among the play lines"; bad = 1 }
                exit bad
            }
        ' "$scratch/$name/hosts" || return 1
    done
}
check "  no line is lost: each play name once, every local add, some of them during the play" \
    no_line_lost
resolvers_know_them() {
    local name k
    for name in "${names[@]}"; do
        for k in 1 8 "$play_names"; do
            [[ "$(answers "$name" "n$k.fleet.test")" == "10.50.0.$k" ]] || return 1
        done
        [[ "$(answers "$name" "local0.$name.fleet.test")" == 10.60.0.1 ]] || return 1
    done
}
check "  and every resolver answers them" resolvers_know_them
states=$(file_states)
play many-again many.yml -f "$targets" -e "@$scratch/names.yml"
check "the same play again changes none" every many-again changed 0
check "  every file as it was" test "$(file_states)" == "$states"

step "what a target cannot do"
play missing map.yml -e targets=lone -e fleet_name=x.fleet.test -e fleet_address=10.0.0.1
missing_said() {
    [[ "$(field missing msg)" == "bare"$'\t'"torvane-hosts is not installed on this host"*"install the Torvane package on it" ]]
}
check "a target without torvane-hosts fails and says so (status $status)" missing_said
check "  with the code not_installed" test "$(field missing code)" == "bare"$'\t'"not_installed"
play refused map.yml -e fleet_name=app.fleet.test -e fleet_address=10.0.0.256
check "a refused address fails on every target" every refused failed 1
check "  with the code refused_address" every refused code refused_address
check "  with the program's message in each target's language: Chinese" \
    every refused msg "填写IP不正确!" t1 t3 t5 t7
check "  and English" every refused msg "The IP address is not valid!" t2 t4 t6 t8
check "  and changes nothing" test "$(file_states)" == "$states"

step "beside lineinfile"
# The README's claim: lineinfile replaces the file by a rename, which a bind-mounted /etc/hosts
# refuses, unless unsafe_writes is set; torvane_hosts wrote it all along.
cat >"$scratch/lineinfile.yml" <<'PLAY'
- hosts: fleet
  gather_facts: false
  tasks:
    - name: the same line with lineinfile
      ansible.builtin.lineinfile:
        path: /etc/hosts
        line: "10.70.0.1\tlf.fleet.test"
PLAY
play lineinfile lineinfile.yml
check "lineinfile fails on every bind-mounted /etc/hosts without unsafe_writes" \
    every lineinfile failed 1
check "  and changes nothing" test "$(file_states)" == "$states"

step "each target's history"
# Every change that the modules and the local adds made, in order: the first run's add, the
# remap, the removal, the set's load, on and off (the off's load changed nothing), the add that
# $stuck could not write (on the others), then the adds of the many names, in the order of their
# lines (each appended one). Nothing else: no check mode, no run that changed none, no failed
# write, and nothing changed outside Torvane. Each history is read by the target's own
# torvane-hosts in its namespace, as the modules' writes made it.
for name in "${names[@]}"; do
    nsenter -t "${pid[$name]}" -m -r /usr/local/bin/torvane-hosts --json history \
        >"$scratch/$name/history.json" 2>"$scratch/$name/history.err" ||
        say "    $name: --json history: status $?: $(head -c 300 "$scratch/$name/history.err")"
done
histories_hold_every_change() {
    python3 - "$scratch" "$stuck" "${names[@]}" <<'PY'
import json, sys


def problems(folder, name, stuck):
    """What is wrong with the history of the target NAME, in its FOLDER."""
    try:
        with open(folder + "/history.json", encoding="utf-8") as history_file:
            history = json.load(history_file)
    except ValueError as error:
        return ["no history: %s" % error]
    module = [["add", "app.fleet.test", "10.20.0.5"], ["add", "app.fleet.test", "10.20.0.6"],
              ["remove", "app.fleet.test"], ["set load", "staging", "mappings"],
              ["set on", "staging"], ["set off", "staging"]]
    if name != stuck:
        module.append(["add", "ro.fleet.test", "10.30.0.1"])
    appended = []
    with open(folder + "/hosts", encoding="utf-8") as hosts:
        for line in hosts:
            fields = line.split()
            if fields and fields[0].startswith(("10.50.0.", "10.60.0.")):
                appended.append(["add", fields[1], fields[0]])
    expected = module + appended
    changes = sorted(history["changes"], key=lambda change: change["number"])
    # The set module hands a load its mappings in a file of the task's temporary folder.
    made = [[change["verb"]] + change["operands"] for change in changes]
    for change in made:
        if change[0] == "set load":
            change[-1] = change[-1].rsplit("/", 1)[-1]
    found = []
    if made != expected:
        differs = next((i for i, (m, e) in enumerate(zip(made, expected)) if m != e),
                       min(len(made), len(expected)))
        found.append("%d changes, not %d; from change %d on: %s, not %s" % (
            len(made), len(expected), differs + 1, made[differs:differs + 2],
            expected[differs:differs + 2]))
    numbers = [change["number"] for change in changes]
    if numbers != list(range(1, len(changes) + 1)):
        found.append("numbered %s" % numbers)
    if history["dropped_through"] != 0:
        found.append("changes dropped through %d" % history["dropped_through"])
    if history["changed_outside"] or any(c["changed_outside_before"] for c in changes):
        found.append("changed outside Torvane")
    # The module's changes: the first ones and the many names (the local adds' are by
    # whoever runs the test).
    users = {c["user"] for c in changes[:len(module)]}
    users |= {c["user"] for c in changes if c["operands"][-1].startswith("10.50.0.")}
    if users != {"root"}:
        found.append("the module's changes by %s, not root" % sorted(users))
    return found


scratch, stuck, names = sys.argv[1], sys.argv[2], sys.argv[3:]
bad = False
for name in names:
    for problem in problems(scratch + "/" + name, name, stuck):
        print("    %s: %s" % (name, problem))
        bad = True
sys.exit(1 if bad else 0)
PY
}
check "every change of each target is in its history, in order, the module's by root" \
    histories_hold_every_change

((failures == 0))
