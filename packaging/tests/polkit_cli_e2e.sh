#!/usr/bin/env bash
# End-to-end test of the installed command line with the real polkit, as CI runs it (root, no
# desktop): the package's /usr/bin/torvane-hosts runs as the unprivileged test user, without a
# terminal, in the private namespace of polkit_e2e.sh (its own system bus and polkitd, the
# package installed in overlays, a root-owned 0644 file over /etc/hosts). The program's own
# writes are refused for lack of rights, so it runs pkexec with the installed writer:
#   - a polkit rule allows the action: add, remove, reset and restore change the hosts file to
#     exactly the bytes they should, and say so on standard output with status 0; the reset
#     keeps the file it replaced beside it, root's, with its mode;
#   - a rule refuses it: status 1, the refusal on standard error, the hosts file unchanged.
#
# Usage: polkit_cli_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder with the logs.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
set -u

if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    polkit_run_isolated polkit_cli_e2e "${BASH_SOURCE[0]}" "${1:-}"
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
readonly deb="$1"
POLKIT_SCRATCH="$2"
readonly scratch="$POLKIT_SCRATCH"
readonly initial_hosts=$'# polkit cli e2e\n127.0.0.1\tlocalhost\n10.0.0.9\tkeep.test gone.test\n'
readonly added_line=$'192.0.2.9\tpolkit-cli.example.test\n'

trap 'umount /etc/hosts 2>/dev/null; polkit_stop_all; ((failures > 0)) && exit 1' EXIT
trap 'exit 1' INT TERM

# cli ARGS...: the installed program as the test user; sets status, out and err.
cli() {
    polkit_run_as_user /usr/bin/torvane-hosts "$@" >"$scratch/out" 2>"$scratch/err"
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
    say "  torvane-hosts $*: status $status; stdout '$out'; stderr '$err'"
}

said() { [[ "$status" == "$1" && "$out" == "$2" && -z "$err" ]]; }

polkit_set_up_system "$scratch" "$deb" 50-torvane-cli-e2e
polkit_mount_fresh_hosts "$initial_hosts" "running the program"

step "a rule allows the action"
cli add polkit-cli.example.test 192.0.2.9
check "add says so, in the English of the user's C.UTF-8" said 0 "The mapping was added!"
check "add appends the mapping line" polkit_hosts_is "$initial_hosts$added_line"
cli list
check "list shows it, without rights" said 0 $'127.0.0.1\tlocalhost\n10.0.0.9\tkeep.test gone.test\n192.0.2.9\tpolkit-cli.example.test'
cli remove polkit-cli.example.test
check "remove says so" said 0 "The mapping was removed!"
check "remove takes the line out whole" polkit_hosts_is "$initial_hosts"
cli remove GONE.test
check "remove of one of two names says so" said 0 "The mapping was removed!"
check "  the other name stays" \
    polkit_hosts_is $'# polkit cli e2e\n127.0.0.1\tlocalhost\n10.0.0.9\tkeep.test\n'
before_reset=$(cat /etc/hosts; printf .)
cli reset
check "reset says so" said 0 "The hosts file was reset!"
check "reset writes the stock text" \
    linux_stock_hosts_layout /etc/hosts "$(awk 'NR == 20 && /^127\.0\.1\.1 /' /etc/hosts)"
kept=/etc/hosts.torvane-before-reset
check "the writer kept the file it replaced, byte for byte" \
    test "$(cat "$kept"; printf .)" == "$before_reset"
check "  as root's, with the mode of /etc/hosts (got $(stat -c '%U:%G %a' "$kept"))" \
    test "$(stat -c '%U:%G %a' "$kept")" == "root:root 644"
cli restore
check "restore says so" said 0 "The hosts file from before the reset is back."
check "restore puts the file back, byte for byte" \
    test "$(cat /etc/hosts; printf .)" == "$before_reset"
# Programs decide by the code that the writer answers with, the same in every language.
code_is() { [[ "$out" == *"\"code\":\"$1\","* ]]; }
cli --json add polkit-cli.example.test 192.0.2.9
check "through the writer: code added (status $status)" code_is added
cli --json add polkit-cli.example.test 192.0.2.9
check "  in_effect, without asking" code_is in_effect
cli --json remove polkit-cli.example.test
check "  removed" code_is removed
cli --json reset
check "  reset" code_is reset
cli --json restore
check "  restored" code_is restored
check "  the file as it was" test "$(cat /etc/hosts; printf .)" == "$before_reset"

step "a rule refuses the action"
polkit_install_rule 50-torvane-cli-e2e "$(polkit_rule_for_test_user polkit.Result.NO)"
polkit_restart_polkitd || give_up "restarting polkitd"
polkit_mount_fresh_hosts "$initial_hosts" "running the program"
cli add polkit-cli.example.test 192.0.2.9
check "add fails with status 1 (got $status)" test "$status" == 1 -a -z "$out"
check "  it says that nothing was changed" \
    test "${err/No authorization to change the hosts file was given/}" != "$err"
check "  the hosts file is unchanged" polkit_hosts_is "$initial_hosts"
cli --json add polkit-cli.example.test 192.0.2.9
check "  its code is rights_refused (status $status)" code_is rights_refused

((failures == 0))
