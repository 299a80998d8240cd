#!/usr/bin/env bash
# End-to-end test of the installed command line at a terminal, as a user meets it: the
# package's /usr/bin/torvane-hosts runs as the test user with a pseudo-terminal as its
# controlling terminal (testsupport/terminal_session.py, standing in for the user's shell and
# typing at the prompt), in the private namespace of polkit_e2e.sh (its own system bus and
# polkitd, the package installed in overlays, a root-owned 0644 file over /etc/hosts). No
# polkit rule of the test's: the action's own defaults, an administrator's password, checked by
# the real PAM. No agent serves the session, so the program starts polkit's text agent, which
# asks in the user's language (a Chinese session). The test user is an administrator, as a
# Debian desktop's first user is (group sudo), with a password of its own; /etc/shadow and
# /etc/group change in the namespace's overlay only.
#
# Each case of the table checks how the program ends, what the terminal shows, the hosts file's
# bytes, owner and mode afterwards, that the terminal echoes again and that nothing it started
# (pkttyagent, pkexec, the writer) is left in its session. Then an add and its undo, one password
# each, with the history between them naming the user who asked pkexec, and an undo that is
# refused without any password; a set switched in with "set use", one password for the whole
# switch, recorded for that user. Last, without a terminal and without an agent, the program
# says that no password could be asked and what to do.
#
# Usage: polkit_terminal_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder with the logs and what the terminal showed.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
set -u

readonly terminal_session="$(dirname "${BASH_SOURCE[0]}")/../../testsupport/terminal_session.py"
if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    polkit_run_isolated polkit_terminal_e2e "${BASH_SOURCE[0]}" "${1:-}" \
        python3 stty pkttyagent chpasswd usermod chage
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
deb="$1"
POLKIT_SCRATCH="$2"
scratch="$POLKIT_SCRATCH"
readonly password='Torvane-tty-24'
readonly initial_hosts=$'# polkit terminal e2e\n127.0.0.1\tlocalhost\n'
readonly added_line=$'192.0.2.44\ttty.example.test\n'
# How the action asks, from the package's policy file, in the session's language.
readonly action_message='修改 hosts 文件（/etc/hosts）需要身份验证'
readonly refused='没有获得修改 hosts 文件的授权（身份验证被取消或被拒绝），hosts 文件没有任何改动。'

trap 'umount /etc/hosts 2>/dev/null; polkit_stop_all; ((failures > 0)) && exit 1' EXIT
trap 'exit 1' INT TERM

polkit_set_up_system "$scratch" "$deb"
usermod -aG sudo "$POLKIT_TEST_USER" || give_up "adding $POLKIT_TEST_USER to the group sudo"
printf '%s:%s\n' "$POLKIT_TEST_USER" "$password" | chpasswd ||
    give_up "setting the password of $POLKIT_TEST_USER"

# A Chinese session, with its locale compiled (the machine may have none but C.UTF-8).
compile_locales "$scratch/locale" zh_CN
user_session=(setpriv --reuid="$POLKIT_TEST_USER" --regid="$POLKIT_TEST_USER" --clear-groups
    -- env -i PATH=/usr/bin:/bin LOCPATH="$scratch/locale" LANG=zh_CN.UTF-8 TERM=dumb)

# at_terminal ANSWER ARGS...: `torvane-hosts ARGS` at the terminal; the prompt (the action's
# message, then PAM's password prompt with the echo off) is answered with ANSWER: right (the
# password), wrong, interrupt (Ctrl-C, to the terminal's foreground job) or terminate (SIGTERM
# to the program alone, as timeout(1) sends it); with none, no prompt is awaited, and one that
# comes stays unanswered until the time is up. Sets session (terminal_session.py's report) and
# shown (what the terminal showed).
at_terminal() {
    local answer="$1"
    shift
    local steps=("expect=$action_message" 'expect=(?i)password|密码' echo-off)
    case "$answer" in
        right) steps+=("type=$password") ;;
        wrong) steps+=("type=not-$password") ;;
        interrupt | terminate) steps+=("$answer") ;;
        none) steps=() ;;
    esac
    python3 "$terminal_session" --timeout=60 --transcript="$scratch/terminal" "${steps[@]}" \
        -- "${user_session[@]}" /usr/bin/torvane-hosts "$@" >"$scratch/session"
    session=$(cat "$scratch/session")
    shown=$(tr -d '\r' <"$scratch/terminal")
    say "  torvane-hosts $*, answered $answer: $(tr '\n' ' ' <<<"$session")"
    sed 's/^/    | /' <<<"$shown"
}

reported() { grep -qx -- "$1" <<<"$session"; }
shows() { [[ -z "$1" || "$shown" == *"$1"* ]]; }
roots_0644() { [[ "$(stat -L -c '%U:%G %a' /etc/hosts)" == "root:root 644" ]]; }

# The file checks of the table.
hosts_initial() { polkit_hosts_is "$initial_hosts"; }
hosts_added() { polkit_hosts_is "$initial_hosts$added_line"; }
hosts_stock() {
    linux_stock_hosts_layout /etc/hosts "$(awk 'NR == 20 && /^127\.0\.1\.1 /' /etc/hosts)"
}

# One case a line: its name | the hosts file before (initial, added, or as the case before left
# it) | the test user's account (usable, or expired, which PAM refuses after the password) |
# the answer at the prompt | how the program ends | what the terminal shows of it | the file
# check afterwards | the command's arguments.
readonly cases=(
    "add: the right password|initial|usable|right|status=0|增加域名成功!|hosts_added|add tty.example.test 192.0.2.44"
    "add: a wrong password|initial|usable|wrong|status=1|$refused|hosts_initial|add tty.example.test 192.0.2.44"
    "add: Ctrl-C at the prompt|initial|usable|interrupt|signal=2||hosts_initial|add tty.example.test 192.0.2.44"
    "add: SIGTERM to the program alone at the prompt|initial|usable|terminate|signal=15||hosts_initial|add tty.example.test 192.0.2.44"
    "add: the right password of an expired account|initial|expired|right|status=1|密码已被接受，但 polkit 仍然没有授权修改 hosts 文件：polkit-agent-helper-1: pam_acct_mgmt failed|hosts_initial|add tty.example.test 192.0.2.44"
    "remove: the right password|added|usable|right|status=0|删除域名成功!|hosts_initial|remove tty.example.test"
    "reset: the right password|added|usable|right|status=0|初始化解析成功!|hosts_stock|reset"
    "restore: the right password|as left|usable|right|status=0|已恢复初始化之前的 hosts 文件。|hosts_added|restore"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name before account answer ends says file_check arguments <<<"$row"
    step "$name"
    case "$before" in
        initial) polkit_mount_fresh_hosts "$initial_hosts" "running the program" ;;
        added) polkit_mount_fresh_hosts "$initial_hosts$added_line" "running the program" ;;
    esac
    [[ "$account" == expired ]] && chage -E 0 "$POLKIT_TEST_USER"
    # shellcheck disable=SC2086 # the arguments are words
    at_terminal "$answer" $arguments
    [[ "$account" == expired ]] && chage -E -1 "$POLKIT_TEST_USER"
    check "the prompt came in the session's language, and the echo was off at it" \
        test "$(grep -c '^failed=' <<<"$session")" == 0
    check "the program ends with $ends" reported "$ends"
    check "the terminal shows '$says'" shows "$says"
    check "the hosts file: $file_check" "$file_check"
    check "  it is root's, mode 644" roots_0644
    check "the terminal echoes again" reported "echo=on"
    check "nothing that it started is left running" reported "left="
done

step "history and undo: one password each, and none for a refused undo"
polkit_mount_fresh_hosts "$initial_hosts" "running the program"
# A history of this file alone: the table's rows each began with a file of their own.
rm -rf /etc/hosts.torvane-history
at_terminal right add tty.example.test 192.0.2.44
check "add with the password ends with status 0" reported status=0
check "  the hosts file: hosts_added" hosts_added
# The history, read without rights, as the user: its code and each change, a line each, into
# history_seen; its status into status.
read_history() {
    polkit_run_as_user /usr/bin/torvane-hosts --json history >"$scratch/history" 2>"$scratch/err"
    status=$?
    history_seen=$(python3 -c '
import json, sys
history = json.load(sys.stdin)
print(history["code"], "changed_outside=%s" % history["changed_outside"])
for change in history["changes"]:
    print(change["number"], change["user"], change["verb"], *change["operands"])
' <"$scratch/history")
    say "  --json history: status $status; $(tr '\n' '|' <<<"$history_seen") stderr '$(cat "$scratch/err")'"
}
read_history
history_holds_the_add() {
    [[ "$status" == 0 && "$history_seen" == "listed changed_outside=False
1 $POLKIT_TEST_USER add tty.example.test 192.0.2.44" ]]
}
check "the history holds the add, by $POLKIT_TEST_USER, who asked pkexec, not root" \
    history_holds_the_add
at_terminal right --json undo
check "undo with the password ends with status 0" reported status=0
check "  its code is undone" shows '"code":"undone",'
check "  the hosts file is as before the add, byte for byte" hosts_initial
check "  it is root's, mode 644" roots_0644
check "  nothing that it started is left running" reported "left="
# The undo just now changed the lines that change 1 wrote: refused on a look without rights.
at_terminal none --json undo 1
check "a refused undo ends with status 2" reported status=2
check "  its code is undo_refused" shows '"code":"undo_refused",'
check "  no password was asked for" test "${shown/$action_message/}" == "$shown"
check "  the hosts file is unchanged" hosts_initial
check "  nothing that it started is left running" reported "left="

step "set use: one password for the whole switch, recorded for the user who asked"
# dev is on and has taken the name from the line outside; use gives it back and lets staging
# take it, in one request to the writer.
readonly dev_on=$'# polkit terminal e2e\n127.0.0.1\tlocalhost\n#[torvane-taken dev]192.0.2.44\ttty.example.test\n#[torvane-set staging off]\n#[off]192.0.2.45\ttty.example.test\n#[torvane-set-end staging]\n#[torvane-set dev on]\n192.0.2.46\ttty.example.test\n#[torvane-set-end dev]\n'
readonly staging_used=$'# polkit terminal e2e\n127.0.0.1\tlocalhost\n#[torvane-taken staging]192.0.2.44\ttty.example.test\n#[torvane-set staging on]\n192.0.2.45\ttty.example.test\n#[torvane-set-end staging]\n#[torvane-set dev off]\n#[off]192.0.2.46\ttty.example.test\n#[torvane-set-end dev]\n'
polkit_mount_fresh_hosts "$dev_on" "running the program"
rm -rf /etc/hosts.torvane-history
at_terminal right --json set use staging
check "set use with the password ends with status 0" reported status=0
check "  its code is switched_on" shows '"code":"switched_on",'
asked_once() { [[ "$(grep -oF -- "$action_message" <<<"$shown" | wc -l)" == 1 ]]; }
check "  the password was asked for once" asked_once
check "  the hosts file: dev off, staging on" polkit_hosts_is "$staging_used"
check "  it is root's, mode 644" roots_0644
check "  nothing that it started is left running" reported "left="
read_history
history_holds_the_use() {
    [[ "$status" == 0 && "$history_seen" == "listed changed_outside=False
1 $POLKIT_TEST_USER set use staging" ]]
}
check "the history holds the use, by $POLKIT_TEST_USER, who asked pkexec" history_holds_the_use

step "no terminal and no agent"
polkit_mount_fresh_hosts "$initial_hosts" "running the program"
polkit_run_as_user /usr/bin/torvane-hosts add tty.example.test 192.0.2.44 \
    >"$scratch/out" 2>"$scratch/err"
status=$?
say "  status $status; stdout '$(cat "$scratch/out")'; stderr '$(cat "$scratch/err")'"
check "add fails with status 1 and says nothing on standard output" \
    test "$status" == 1 -a ! -s "$scratch/out"
# As a user of the C.UTF-8 locale: in English.
check "  it says that no password could be asked, and what to do" \
    test "$(cat "$scratch/err")" == "The password cannot be asked for: torvane-hosts does not run in a terminal, and no polkit authentication agent can ask.
Run it in a terminal, or run it as root (with sudo, for example).
The hosts file was not changed."
check "  the hosts file is unchanged" hosts_initial

((failures == 0))
