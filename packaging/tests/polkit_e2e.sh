#!/usr/bin/env bash
# End-to-end test of the Debian package with the real polkit: pkexec, polkitd and a system
# D-Bus, all started by this script, no desktop. As an unprivileged user it runs
#   pkexec /usr/libexec/torvane/torvane-hosts-write
# with an add request on standard input and checks the bytes of the hosts file: written when
# a polkit rule allows the action, untouched when a rule refuses it or no rule and no
# authentication agent can allow it.
#
# Everything happens in a private mount namespace: overlays on /etc, /usr and /var take the
# package installation, the test user and the polkit rules; a tmpfs on /run/dbus holds the
# namespace's own system bus; a temporary file is bind-mounted over /etc/hosts. The machine's
# own files, its hosts file and its dpkg database among them, stay as they were.
#
# Usage: polkit_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder with the logs.
#
# To build on it (the window's own test, for one), source this file: it then only defines
# the polkit_* functions and the readonly POLKIT_* names below, and those of
# testsupport/e2e.sh, which it sources (say, check, wait_for, ...). polkit_run_isolated runs the
# sourcing script again inside a private mount namespace and checks the machine afterwards;
# there, call the others in this order:
#   polkit_isolate_system SCRATCH; polkit_start_system_bus; polkit_add_test_user;
#   polkit_install_package DEB; polkit_install_rule NAME JS; polkit_start_polkitd; ...
#   polkit_stop_all
# and polkit_mount_hosts FILE, polkit_run_as_user CMD... as the test needs. Or, in one step
# each, polkit_set_up_system SCRATCH DEB [RULE] in place of the first six, and
# polkit_mount_fresh_hosts TEXT WHAT for a root-owned hosts file; polkit_hosts_is TEXT checks
# what /etc/hosts holds; polkit_start_xvfb_for_test_user SCRATCH starts an X server for the
# test user's programs.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1

readonly POLKIT_ACTION=example.velquist.torvane.write-hosts
readonly POLKIT_WRITER=/usr/libexec/torvane/torvane-hosts-write
readonly POLKIT_TEST_USER=torvane-test
readonly POLKITD=/usr/lib/polkit-1/polkitd
readonly POLKIT_RULES_DIR=/etc/polkit-1/rules.d

# wait_for with 30 s. Only for waiting on a daemon to come up; a daemon that never does fails
# the step, not a timing assertion.
polkit_wait_for() { poll_seconds=30 wait_for "$@"; }

POLKIT_SCRATCH=""
POLKIT_BUS_PID=""
POLKITD_PID=""

# Overlays /etc, /usr and /var with writable layers under SCRATCH/overlay and gives
# /run/dbus a tmpfs, inside the current (private) mount namespace.
polkit_isolate_system() {
    POLKIT_SCRATCH="$1"
    local dir layers
    for dir in etc usr var; do
        layers="$POLKIT_SCRATCH/overlay/$dir"
        mkdir -p "$layers/upper" "$layers/work" || return 1
        mount -t overlay overlay \
            -o "lowerdir=/$dir,upperdir=$layers/upper,workdir=$layers/work" "/$dir" || return 1
    done
    mount -t tmpfs -o mode=755 tmpfs /run/dbus || return 1
    # Guard: nothing below may run on the machine's own directories.
    local fs
    for dir in /etc /usr /var; do
        fs=$(findmnt -n -o FSTYPE --target "$dir")
        [[ "$fs" == overlay ]] || { say "$dir is $fs, not the overlay"; return 1; }
    done
}

# The system bus of the namespace, at /run/dbus/system_bus_socket where pkexec looks.
polkit_start_system_bus() {
    local address="$POLKIT_SCRATCH/bus-address"
    : >"$address"
    dbus-daemon --system --nofork --nopidfile --print-address=1 >"$address" \
        2>"$POLKIT_SCRATCH/dbus-daemon.log" &
    POLKIT_BUS_PID=$!
    polkit_wait_for test -s "$address" && polkit_wait_for test -S /run/dbus/system_bus_socket
}

polkit_start_polkitd() {
    "$POLKITD" --no-debug >>"$POLKIT_SCRATCH/polkitd.log" 2>&1 &
    POLKITD_PID=$!
    polkit_wait_for polkit_name_has_owner org.freedesktop.PolicyKit1
}

polkit_name_has_owner() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

polkit_stop_polkitd() {
    [[ -n "$POLKITD_PID" ]] || return 0
    kill "$POLKITD_PID" 2>/dev/null
    wait "$POLKITD_PID" 2>/dev/null
    POLKITD_PID=""
}

# polkitd reads its rules when it starts; restarting it makes a changed rule count at once.
polkit_restart_polkitd() {
    polkit_stop_polkitd
    polkit_start_polkitd
}

polkit_stop_all() {
    polkit_stop_polkitd
    if [[ -n "$POLKIT_BUS_PID" ]]; then
        kill "$POLKIT_BUS_PID" 2>/dev/null
        wait "$POLKIT_BUS_PID" 2>/dev/null
        POLKIT_BUS_PID=""
    fi
}

polkit_add_test_user() {
    id "$POLKIT_TEST_USER" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$POLKIT_TEST_USER"
}

polkit_install_package() {
    DEBIAN_FRONTEND=noninteractive dpkg -i "$1" >"$POLKIT_SCRATCH/dpkg.log" 2>&1 || {
        cat "$POLKIT_SCRATCH/dpkg.log"
        return 1
    }
}

# polkit_install_rule NAME JAVASCRIPT: a rules file of its own in /etc/polkit-1/rules.d.
polkit_install_rule() {
    printf '%s\n' "$2" >"$POLKIT_RULES_DIR/$1.rules" && chmod 0644 "$POLKIT_RULES_DIR/$1.rules"
}

polkit_remove_rule() {
    rm -f "$POLKIT_RULES_DIR/$1.rules"
}

# A rule that gives RESULT (polkit.Result.YES, .NO, ...) for the writer's action to the
# test user, and says nothing about anything else.
polkit_rule_for_test_user() {
    cat <<JS
polkit.addRule(function (action, subject) {
    if (action.id == "$POLKIT_ACTION" && subject.user == "$POLKIT_TEST_USER") {
        return $1;
    }
});
JS
}

polkit_mount_hosts() {
    mount --bind "$1" /etc/hosts
}

# polkit_set_up_system SCRATCH DEB [RULE]: the namespace's system as the tests build on it:
# /etc, /usr, /var and /run/dbus isolated, the system bus, the test user, the package DEB
# installed and polkitd running; with RULE, polkitd has read a rules file RULE that allows the
# action to the test user. Gives up at the first step that fails.
polkit_set_up_system() {
    local setup_scratch="$1" setup_deb="$2" rule="${3:-}"
    polkit_isolate_system "$setup_scratch" || give_up "isolating /etc, /usr, /var and /run/dbus"
    polkit_start_system_bus || give_up "starting the system bus (see dbus-daemon.log)"
    polkit_add_test_user || give_up "adding the user $POLKIT_TEST_USER"
    polkit_install_package "$setup_deb" || give_up "installing $setup_deb"
    if [[ -n "$rule" ]]; then
        polkit_install_rule "$rule" "$(polkit_rule_for_test_user polkit.Result.YES)"
        polkit_start_polkitd || give_up "starting polkitd (see polkitd.log)"
        pass "the package is installed in the namespace, polkitd runs with a rule that allows"
    else
        polkit_start_polkitd || give_up "starting polkitd (see polkitd.log)"
        pass "the package is installed in the namespace, polkitd runs"
    fi
}

# polkit_mount_fresh_hosts TEXT WHAT: a fresh root-owned 0644 file SCRATCH/hosts that holds
# TEXT, bind-mounted over /etc/hosts in place of any such file before: the test user may read
# it and not write it, so only a writer running as root can change it. Gives up, saying that
# the test is not WHAT (such as "starting the window"), when /etc/hosts is not that file.
polkit_mount_fresh_hosts() {
    local hosts="$POLKIT_SCRATCH/hosts"
    umount /etc/hosts 2>/dev/null
    printf '%s' "$1" >"$hosts"
    chown root:root "$hosts"
    chmod 0644 "$hosts"
    polkit_mount_hosts "$hosts" || give_up "bind mount over /etc/hosts"
    [[ "$(stat -c %d:%i /etc/hosts)" == "$(stat -c %d:%i "$hosts")" ]] ||
        give_up "/etc/hosts is not the test's file; not $2"
}

# polkit_hosts_is TEXT: /etc/hosts holds exactly TEXT, byte for byte; when not, prints what it
# holds.
polkit_hosts_is() {
    [[ "$(od -An -c /etc/hosts)" == "$(printf '%s' "$1" | od -An -c)" ]] || {
        say "  /etc/hosts holds:"
        od -c /etc/hosts | sed 's/^/    /'
        return 1
    }
}

# polkit_start_xvfb_for_test_user SCRATCH: Xvfb (start_xvfb) on a display number that it takes
# free itself, so that a test that runs beside this one cannot take the same. It lets in only
# clients with the cookie of the Xauthority file SCRATCH/Xauthority, which root and the test
# user read, as a desktop session's would be. Exports DISPLAY and XAUTHORITY; gives up unless
# the server answers with the cookie.
polkit_start_xvfb_for_test_user() {
    export XAUTHORITY="$1/Xauthority"
    local cookie
    cookie=$(mcookie)
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" ||
        give_up "writing the Xauthority file"
    start_xvfb "$1" -auth "$XAUTHORITY"
    # The server reads every cookie in its file; clients look one up by display number.
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" ||
        give_up "adding $DISPLAY to the Xauthority file"
    # xauth writes a new file each time; the test user reads this one.
    chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$XAUTHORITY"
    chmod 600 "$XAUTHORITY"
    wait_for xwininfo -root >/dev/null || give_up "Xvfb answers on $DISPLAY with the cookie"
}

# Runs a command as the test user with a clean environment and no controlling terminal, as a
# desktop's program would start pkexec: with a terminal pkexec would ask for a password on it
# instead of failing without an agent, and it refuses a SHELL it does not know. It starts in
# the scratch folder, since the test's own working folder may be closed to the test user.
polkit_run_as_user() {
    setsid --wait setpriv --reuid="$POLKIT_TEST_USER" --regid="$POLKIT_TEST_USER" \
        --clear-groups -- env -i --chdir="$POLKIT_SCRATCH" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# polkit_run_isolated NAME SCRIPT FOLDER [TOOL...]: outside the namespace, checks what the
# test needs (the TOOLs besides polkit's own), runs
#   TORVANE_POLKIT_E2E_INSIDE=1 bash SCRIPT DEB SCRATCH
# in a private mount namespace, makes sure that the machine came out as it went in, and exits
# with the test's status. FOLDER holds the torvane_*.deb.
polkit_run_isolated() {
    local name="$1" script="$2" folder="${3:-}"
    shift 3
    local E2E_NAME="$name" # for cannot_run
    local debs=("$folder"/torvane_*.deb)
    [[ -f "${debs[0]}" ]] || { say "FAIL: no torvane_*.deb in '$folder'"; exit 1; }
    local deb
    deb=$(realpath "${debs[0]}")
    [[ "$(id -u)" == 0 ]] ||
        cannot_run "needs root for mount namespaces, overlays and dpkg"
    local tool
    for tool in unshare mount findmnt dbus-daemon dbus-send pkexec pkaction setpriv useradd dpkg \
        sha256sum "$@"; do
        command -v "$tool" >/dev/null ||
            cannot_run "'$tool' is not installed (scripts/install-deps --test)"
    done
    [[ -x "$POLKITD" ]] || cannot_run "$POLKITD is missing (package polkitd)"
    [[ -u "$(command -v pkexec)" ]] || cannot_run "pkexec is not setuid root"
    unshare -m true 2>/dev/null || cannot_run "'unshare -m' is refused here"
    grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null ||
        cannot_run "the kernel has no overlay file system"

    local watched=(/etc/hosts /etc/passwd /etc/shadow /etc/group /var/lib/dpkg/status)
    local before
    before=$(sha256sum "${watched[@]}")
    local writer_before=absent
    [[ -e "$POLKIT_WRITER" ]] && writer_before=present

    local scratch
    scratch=$(mktemp -d -t "torvane-${name//_/-}.XXXXXX")
    chmod 755 "$scratch"
    TORVANE_POLKIT_E2E_INSIDE=1 unshare -m --propagation private \
        bash "$script" "$deb" "$scratch"
    local status=$?

    if [[ "$(sha256sum "${watched[@]}")" != "$before" ]]; then
        say "FAIL: the machine's own ${watched[*]} changed"
        status=1
    elif [[ "$writer_before" == absent && -e "$POLKIT_WRITER" ]]; then
        say "FAIL: the package was installed on the machine itself"
        status=1
    else
        say "ok: the machine's hosts file, users, passwords, groups and dpkg database are unchanged"
    fi
    if ((status == 0)) && [[ "${TORVANE_E2E_KEEP:-}" != 1 ]]; then
        rm -rf "$scratch"
    else
        say "kept for diagnosis: $scratch (polkitd.log, dbus-daemon.log, dpkg.log)"
    fi
    if ((status == 0)); then say "PASS: $name"; else say "FAIL: $name"; fi
    exit "$status"
}

# ---------------------------------------------------------------------------------------------
# The test itself; a script that sources this file stops here.
if [[ "${BASH_SOURCE[0]}" != "$0" ]]; then
    return 0
fi
set -u

readonly initial_hosts=$'127.0.0.1\tlocalhost\n'
readonly add_request='3:add,23:polkit-e2e.example.test,9:192.0.2.7,'
readonly added_line=$'192.0.2.7\tpolkit-e2e.example.test\n'
readonly added_answer='7:message,5:added,19:增加域名成功!,'

fresh_hosts() { polkit_mount_fresh_hosts "$initial_hosts" "running the writer"; }

# Runs pkexec with the writer as the test user, the add request on standard input; sets
# status and answer.
run_pkexec_writer() {
    printf '%s' "$add_request" >"$POLKIT_SCRATCH/request"
    chmod 0644 "$POLKIT_SCRATCH/request"
    polkit_run_as_user pkexec "$POLKIT_WRITER" <"$POLKIT_SCRATCH/request" \
        >"$POLKIT_SCRATCH/answer" 2>"$POLKIT_SCRATCH/pkexec.err"
    status=$?
    answer=$(cat "$POLKIT_SCRATCH/answer")
    say "  pkexec exit status $status; answer '$answer';" \
        "stderr: $(tr '\n' ' ' <"$POLKIT_SCRATCH/pkexec.err")"
}

refused_by_pkexec() {
    [[ "$status" == 126 || "$status" == 127 ]]
}

polkit_e2e_inside() {
    local deb="$1"
    POLKIT_SCRATCH="$2"
    trap 'umount /etc/hosts 2>/dev/null; polkit_stop_all; ((failures > 0)) && exit 1' EXIT
    trap 'exit 1' INT TERM

    polkit_isolate_system "$POLKIT_SCRATCH" || give_up "isolating /etc, /usr, /var and /run/dbus"
    polkit_start_system_bus || give_up "starting the system bus (see dbus-daemon.log)"
    pass "system bus started"
    polkit_add_test_user || give_up "adding the user $POLKIT_TEST_USER"
    polkit_install_package "$deb" || give_up "installing $deb"
    pass "package installed in the namespace"
    polkit_start_polkitd || give_up "starting polkitd (see polkitd.log)"
    pass "polkitd started and owns org.freedesktop.PolicyKit1"

    # polkitd itself has read the action from the package.
    local action
    action=$(pkaction --verbose --action-id "$POLKIT_ACTION" 2>&1)
    check "polkitd knows the action" grep -q "^$POLKIT_ACTION:" <<<"$action"
    check "the action names the writer" \
        grep -qF "org.freedesktop.policykit.exec.path -> $POLKIT_WRITER" <<<"$action"
    check "an active session is asked once for a while (auth_admin_keep)" \
        grep -qE 'implicit active: +auth_admin_keep$' <<<"$action"
    check "others must authenticate as administrator" \
        grep -qE 'implicit any: +auth_admin$' <<<"$action"
    check "inactive sessions must authenticate as administrator" \
        grep -qE 'implicit inactive: +auth_admin$' <<<"$action"

    # Without pkexec the writer is just a program of the user's, and cannot write.
    fresh_hosts
    printf '%s' "$add_request" >"$POLKIT_SCRATCH/request"
    polkit_run_as_user "$POLKIT_WRITER" <"$POLKIT_SCRATCH/request" >"$POLKIT_SCRATCH/answer"
    status=$?
    check "run directly by the user, the writer reports a write error (status $status)" \
        test "$status" -eq 1
    check "its answer is a write-error" grep -q '^11:write-error,' "$POLKIT_SCRATCH/answer"
    check "the hosts file is unchanged" polkit_hosts_is "$initial_hosts"

    step "a rule allows the action"
    polkit_install_rule 50-torvane-e2e "$(polkit_rule_for_test_user polkit.Result.YES)"
    polkit_restart_polkitd || give_up "restarting polkitd"
    fresh_hosts
    run_pkexec_writer
    check "pkexec ran the writer, which reported success" test "$status" -eq 0
    check "the answer is the add's success message" test "$answer" = "$added_answer"
    check "the hosts file holds the mapping line" polkit_hosts_is "$initial_hosts$added_line"

    step "a rule refuses the action"
    polkit_install_rule 50-torvane-e2e "$(polkit_rule_for_test_user polkit.Result.NO)"
    polkit_restart_polkitd || give_up "restarting polkitd"
    fresh_hosts
    run_pkexec_writer
    check "pkexec refused (126 or 127)" refused_by_pkexec
    check "the writer did not answer" test -z "$answer"
    check "the hosts file is unchanged" polkit_hosts_is "$initial_hosts"

    step "no rule: the action's own defaults, and no authentication agent"
    polkit_remove_rule 50-torvane-e2e
    polkit_restart_polkitd || give_up "restarting polkitd"
    fresh_hosts
    run_pkexec_writer
    check "pkexec refused (126 or 127)" refused_by_pkexec
    check "the writer did not answer" test -z "$answer"
    check "the hosts file is unchanged" polkit_hosts_is "$initial_hosts"

    ((failures == 0))
}

if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" == 1 ]]; then
    polkit_e2e_inside "$@"
else
    polkit_run_isolated polkit_e2e "${BASH_SOURCE[0]}" "$@"
fi
