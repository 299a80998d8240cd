#!/usr/bin/env bash
# What the window says for each answer of the real polkit, on the installed package: runs the
# Qt test program ui/tests/elevated_writer_polkit_test, one test function at a time, as the
# unprivileged test user without a terminal (as a program started from the desktop), in the
# private namespace of polkit_e2e.sh with polkit in the state that the function expects:
#   a rule allows the action          the add is written and its message shown;
#   a rule refuses it                 "cancelled or refused", nothing written;
#   no rule, no authentication agent  no password dialog could show, nothing written;
#   no system bus, so no polkitd      no password dialog could show, nothing written.
# It also checks that pkexec itself said what the window goes by, and exited with 127.
#
# Usage: polkit_outcome_e2e.sh FOLDER TEST_PROGRAM   (FOLDER holds the torvane_*.deb)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
set -u

if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    program="${2:-}"
    [[ -x "$program" ]] || { say "FAIL: no test program given ('$program')"; exit 1; }
    TORVANE_OUTCOME_TEST=$(realpath "$program")
    export TORVANE_OUTCOME_TEST
    polkit_run_isolated polkit_outcome_e2e "${BASH_SOURCE[0]}" "${1:-}"
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
readonly deb="$1"
readonly scratch="$2"
trap 'umount /etc/hosts 2>/dev/null; polkit_stop_all; ((failures > 0)) && exit 1' EXIT
trap 'exit 1' INT TERM

polkit_set_up_system "$scratch" "$deb"

# The build folder may be closed to the test user; the program goes where it can run it.
install -m 755 "$TORVANE_OUTCOME_TEST" "$scratch/outcome-test"
mkdir -p "$scratch/home"
chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$scratch/home"

# A fresh root-owned file over /etc/hosts, which the test user may read and not write.
fresh_hosts() { polkit_mount_fresh_hosts $'127.0.0.1\tlocalhost\n' "running the test"; }

# run_function NAME: the test function NAME as the test user.
run_function() {
    fresh_hosts
    polkit_run_as_user HOME="$scratch/home" QT_QPA_PLATFORM=offscreen \
        "$scratch/outcome-test" "$1" >"$scratch/$1.log" 2>&1
    local status=$?
    sed 's/^/    /' "$scratch/$1.log"
    check "$1" test "$status" -eq 0
}

# pkexec_says TEXT: the real pkexec, run as the window runs it, exits with 127 and says TEXT.
pkexec_says() {
    printf '' >"$scratch/empty"
    chmod 644 "$scratch/empty"
    polkit_run_as_user pkexec "$POLKIT_WRITER" <"$scratch/empty" >/dev/null 2>"$scratch/said"
    local status=$?
    check "pkexec exits with 127 (got $status) and says '$1' (said: $(head -n 1 "$scratch/said"))" \
        test "$status" -eq 127 -a -n "$(grep -F -e "$1" "$scratch/said")"
}

step "a rule allows the action"
polkit_install_rule 50-torvane-outcome "$(polkit_rule_for_test_user polkit.Result.YES)"
polkit_restart_polkitd || give_up "restarting polkitd"
run_function allowedAddIsWritten

step "a rule refuses the action"
polkit_install_rule 50-torvane-outcome "$(polkit_rule_for_test_user polkit.Result.NO)"
polkit_restart_polkitd || give_up "restarting polkitd"
pkexec_says "Not authorized"
run_function refusedAddSaysRefused

step "no rule and no authentication agent"
polkit_remove_rule 50-torvane-outcome
polkit_restart_polkitd || give_up "restarting polkitd"
pkexec_says "Error creating textual authentication agent"
run_function noAgentSaysNoDialogCouldShow

step "no system bus, so no polkitd"
polkit_stop_all
rm -f /run/dbus/system_bus_socket
pkexec_says "Error getting authority"
run_function noPolkitSaysNoDialogCouldShow

((failures == 0))
