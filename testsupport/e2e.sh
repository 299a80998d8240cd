# shellcheck shell=bash
# What the end-to-end shell tests share: reporting checks, waiting with a bound, the rule for a
# test that cannot run here, a private mount namespace around a test, an X server with a window
# manager, finding windows and clicking the window's controls, screenshots, a stand-in URL
# handler, and ending what a test started. A test script sources it near its top, by its own path:
#   source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# It defines functions and the variables below and starts nothing, so sourcing it again (a test
# that sources another test's file that sources this one) changes nothing.
#
# Variables
#   E2E_NAME       the test's name in "NAME: cannot run: ..."; by default the script's file name
#                  without .sh.
#   E2E_PREFIX     what say prints before every line, such as "zip_test: "; empty by default.
#   failures       the number of failed checks so far; fail counts them.
#   wait_seconds   how long wait_for polls: the script's own value (it may be readonly), else
#                  10 s.
#   poll_seconds   set for one call, as in "poll_seconds=2 wait_for CMD", to poll that long.
#   started_pids   background processes that stop_started_processes ends: start_xvfb and
#                  start_openbox add theirs, a script adds its own.
#
# Reporting; the script's last command is usually ((failures == 0)), its exit status.
#   say TEXT...            prints E2E_PREFIX and TEXT as one line.
#   step NAME              prints "--- NAME" and begins that step of the test; the step before
#                          ends with a line of its time ("    (NAME took 1.2 s)"), so that the
#                          output of a run that was slow or stopped at its time limit shows
#                          where the time went.
#   step_done              prints the time of the step so far: the last one's, at the end.
#   pass WHAT              prints "ok: WHAT".
#   fail WHAT              prints "FAIL: WHAT", with the step it happened in and how far into
#                          the step and the test, and counts it. At the first failure it also
#                          runs the script's function on_first_failure, if it defines one (to
#                          capture the moment that shows what went wrong).
#   check WHAT CMD...      runs CMD: pass WHAT when it succeeds, fail WHAT when not.
#   give_up WHAT           fail WHAT and exit 1: for a step the rest of the test builds on.
#   cannot_run REASON      the test cannot run here (not root, a tool or a kernel feature
#                          missing): prints why and exits 77, which CTest counts as skipped, or
#                          exits 1 when the environment variable CI is set, where a test that
#                          cannot run fails.
#
# Waiting
#   wait_for CMD...        runs CMD every 0.1 s until it succeeds, for at most poll_seconds, else
#                          wait_seconds; fails when the time is up. CMD's error output is dropped:
#                          a polled command may complain until it succeeds. An xdotool call that
#                          waits itself gets a timeout of its own (timeout 5 xdotool ...), so
#                          that no test ever hangs.
#   process_ended PID      succeeds when the process PID runs no longer.
#   check_ends_with_status_0 PID WHAT
#                          waits for the script's background process PID to end and checks
#                          "WHAT with status 0"; fails "WHAT within wait_seconds" when it does not
#                          end. Succeeds when the process has ended, whatever its status.
#
# A private mount namespace, for a test of the built binary with a file of its own over /etc/hosts
#   run_in_hosts_namespace SCRIPT BINARY [TOOL...]
#                          fails when BINARY is no executable; cannot_run when the script does
#                          not run as root, a TOOL (or unshare, mount) is missing, 'unshare -m' is
#                          refused or there is no /etc/hosts to bind-mount over. Then runs
#                          "TORVANE_E2E_INSIDE=1 bash SCRIPT BINARY" (BINARY's full path) in a new
#                          mount and UTS namespace (unshare -m -u: its mounts and its host name
#                          its own), fails when the machine's /etc/hosts changed or files appeared
#                          beside it, prints "PASS: E2E_NAME" or "FAIL: E2E_NAME" and exits with
#                          the test's status. With E2E_OWN_PROCESSES=1 the test also sees only
#                          its own processes (a PID namespace with its own /proc): a program
#                          that ends others of its name by the user, as "orca --replace" ends
#                          every Orca of root's, ends only the test's own.
#
# X server and window manager
#   start_xvfb FOLDER [ARG...]
#                          starts Xvfb with one 1024x768x24 screen at 96 dpi, no TCP, and the
#                          ARGs (such as -auth FILE) on a display number that it picks free itself
#                          (-displayfd: it writes the number to FOLDER/display once it accepts
#                          connections, so tests side by side never share a display); waits for
#                          the number and exports DISPLAY. Its output goes to FOLDER/xvfb.log.
#                          Gives up when the server does not start.
#   start_openbox FOLDER   starts openbox without a session manager, its output in
#                          FOLDER/openbox.log, and waits until it manages the display; gives up
#                          when it does not.
#   screenshot FILE        saves the whole screen in FILE (ImageMagick's import, 10 s at most);
#                          does nothing without a DISPLAY.
#
# D-Bus and the accessibility bus, for a test that reads a window as a screen reader does
#   start_session_bus FOLDER
#                          starts a private D-Bus session bus, its output in
#                          FOLDER/session-bus.log, and exports DBUS_SESSION_BUS_ADDRESS; gives up
#                          when it does not start.
#   start_accessibility_bus FOLDER
#                          starts at-spi-bus-launcher on that session bus (after start_xvfb: it
#                          also names the bus on the display), which starts the AT-SPI bus, and
#                          the registry once a client asks; waits until it answers. Its output
#                          goes to FOLDER/accessibility-bus.log. Needs XDG_RUNTIME_DIR (its
#                          socket's folder). Gives up when it does not answer.
#
# X windows. xdotool's --name matches a regular expression and ignores case: Qt's own error box
# is titled "torvane", so where the case matters the title is compared exactly afterwards.
#   find_visible_window PATTERN [SECONDS]
#                          prints the first visible window whose name matches PATTERN, waiting
#                          up to SECONDS (else wait_seconds) for one; prints nothing when none
#                          shows.
#   visible_window_titled TITLE
#                          prints a visible window whose name is exactly TITLE; fails if none.
#   wait_for_window_titled TITLE SECONDS PID
#                          waits up to SECONDS for a visible window titled exactly TITLE as long
#                          as the process PID runs (a program that cannot start ends) and prints
#                          it; prints nothing and fails when none showed.
#   no_visible_window PATTERN
#                          succeeds when no visible window's name matches PATTERN.
#   window_viewable ID     succeeds when the window ID is mapped and viewable.
#   window_focused ID      succeeds when the window ID has the keyboard focus.
#   client_size ID         prints the size of the window ID without its frame, as WIDTHxHEIGHT.
#
# The window's controls, where the window's layout puts them. The script defines click_at X Y,
# a click at X, Y inside the frame around the controls (at 8, 8 in the client area), and these
# click the middle of a control through it:
#   click_domain_edit (域名), click_address_edit (IP地址), click_reset_button (初始化解析),
#   click_add_button (增加域名), click_close_button (关闭), click_help_button (使用帮助),
#   click_site_link (站长常用工具).
#   type_mapping DOMAIN ADDRESS
#                          clicks into the two fields and types DOMAIN and ADDRESS.
#
# A stand-in for the desktop's URL handler
#   write_url_recorder FILE RECORD
#                          writes FILE, an executable shell script (mode 755) to put first on PATH
#                          as xdg-open: it appends its arguments as one line to RECORD.
#
# Ending what the test started
#   stop_started_processes kills every process in started_pids, then waits for each.
#   finish_e2e STATUS FOLDER HINT
#                          for a script's EXIT trap: stops the started processes, takes the mount
#                          over /etc/hosts away, and removes FOLDER when STATUS is 0 and no check
#                          failed (TORVANE_E2E_KEEP=1 keeps it), else keeps it and names it with
#                          HINT, what to look at there; exits with STATUS, or 1 after a failed check.
#   set_run_as UID GID FOLDER
#                          sets the array run_as to the prefix that runs a command in FOLDER, a
#                          folder of the test's own that UID may enter, and as UID:GID without
#                          supplementary groups (setpriv) when the script runs as root;
#                          cannot_run when setpriv is missing. The caller's working folder (the
#                          checkout's) may be closed to UID, and Wine says so on standard error.
#   stop_wine [RUNNER...]  ends the Wine server of a prefix with all its processes
#                          (wineserver -k) and waits until it has gone (wineserver -w), 20 s at
#                          most each. RUNNER is the command that sets the user and environment of
#                          the prefix, such as a script's as_test_user.
#
# Locales, for a test of the messages' language: a machine may have none compiled but C.UTF-8,
# and glibc reads no LANGUAGE under C nor (from glibc 2.37) under C.UTF-8.
#   compile_locales FOLDER NAME...
#                          compiles each locale NAME (such as zh_CN) in UTF-8 into FOLDER, for
#                          LOCPATH=FOLDER LANG=NAME.UTF-8, readable by any user; cannot_run when
#                          localedef or the locale sources (the package locales) are missing,
#                          gives up when one does not compile.
#
# Known xdotool pitfalls: "mousemove --sync" waits for the pointer to move and hangs when it is
# already there (a second click on the same spot); "windowsize --sync" hangs when the window
# manager refuses the size. Neither is used where that can happen.

E2E_NAME=${E2E_NAME:-${0##*/}}
E2E_NAME=${E2E_NAME%.sh}
E2E_PREFIX=${E2E_PREFIX:-}
failures=${failures:-0}
[[ -v started_pids ]] || started_pids=()

# --- Reporting ------------------------------------------------------------------------------
say() { printf '%s%s\n' "$E2E_PREFIX" "$*"; }

# Microseconds since the epoch (EPOCHREALTIME without its decimal separator, a point or a
# comma by the locale): SECONDS counts whole seconds only.
e2e_now() { e2e_clock=${EPOCHREALTIME//[!0-9]/}; }
# e2e_seconds_since MICROSECONDS: the time since then as seconds with one decimal, in e2e_took.
e2e_seconds_since() {
    e2e_now
    local tenths=$(((e2e_clock - $1) / 100000))
    e2e_took="$((tenths / 10)).$((tenths % 10))"
}
if [[ ! -v e2e_test_began ]]; then
    e2e_now
    e2e_test_began=$e2e_clock
    e2e_step="the start"
    e2e_step_began=$e2e_clock
fi

step() {
    step_done
    e2e_step=$1
    e2e_step_began=$e2e_clock
    say "--- $1"
}
step_done() {
    e2e_seconds_since "$e2e_step_began"
    say "    ($e2e_step took $e2e_took s)"
}

pass() { say "ok: $*"; }

fail() {
    local into_step into_test
    e2e_seconds_since "$e2e_step_began"
    into_step=$e2e_took
    e2e_seconds_since "$e2e_test_began"
    into_test=$e2e_took
    say "FAIL: $* [step '$e2e_step', $into_step s into it, $into_test s into the test]"
    failures=$((failures + 1))
    if ((failures == 1)) && declare -F on_first_failure >/dev/null; then
        on_first_failure
    fi
    return 0
}

check() {
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

give_up() {
    fail "$*"
    exit 1
}

cannot_run() {
    printf '%s: cannot run: %s\n' "$E2E_NAME" "$*"
    if [[ -n "${CI:-}" ]]; then
        say "FAIL (CI is set: a test that cannot run fails)"
        exit 1
    fi
    say "SKIP"
    exit 77
}

# --- Waiting --------------------------------------------------------------------------------
# The deadline is in microseconds since the epoch, as e2e_now reads the clock.
wait_for() {
    local seconds="${poll_seconds:-${wait_seconds:-10}}" deadline
    e2e_now
    deadline=$((e2e_clock + seconds * 1000000))
    until "$@" 2>/dev/null; do
        e2e_now
        ((e2e_clock < deadline)) || return 1
        sleep 0.1
    done
}

process_ended() { ! kill -0 "$1" 2>/dev/null; }

check_ends_with_status_0() {
    local pid="$1" what="$2" status
    if wait_for process_ended "$pid"; then
        wait "$pid"
        status=$?
        check "$what with status 0 (got $status)" test "$status" == 0
    else
        fail "$what within ${wait_seconds:-10}s"
        return 1
    fi
}

# --- A private mount namespace around the test ------------------------------------------------
run_in_hosts_namespace() {
    local script="$1" binary="$2"
    shift 2
    if [[ -z "$binary" || ! -x "$binary" ]]; then
        say "FAIL: no executable torvane binary given ('$binary')"
        exit 1
    fi
    [[ "$(id -u)" == 0 ]] || cannot_run "needs root for 'unshare -m' and 'mount --bind'"
    local tool
    for tool in unshare mount "$@"; do
        command -v "$tool" >/dev/null || cannot_run "'$tool' is not installed"
    done
    unshare -m true 2>/dev/null || cannot_run "'unshare -m' is refused here (no CAP_SYS_ADMIN?)"
    [[ -e /etc/hosts ]] || cannot_run "/etc/hosts does not exist, nothing to bind-mount over"

    local hosts_before names_before status
    hosts_before="$(sha256sum /etc/hosts)"
    names_before="$(e2e_hosts_names_in_etc)"

    local own_processes=()
    [[ "${E2E_OWN_PROCESSES:-}" == 1 ]] && own_processes=(--pid --fork --mount-proc)
    TORVANE_E2E_INSIDE=1 unshare -m -u "${own_processes[@]}" --propagation private \
        bash "$script" "$(realpath "$binary")"
    status=$?

    if [[ "$(sha256sum /etc/hosts)" != "$hosts_before" ]]; then
        say "FAIL: the machine's real /etc/hosts changed during the test"
        status=1
    elif [[ "$(e2e_hosts_names_in_etc)" != "$names_before" ]]; then
        say "FAIL: the test left files beside the real /etc/hosts"
        status=1
    else
        say "ok: the machine's real /etc/hosts is unchanged"
    fi
    if ((status == 0)); then say "PASS: $E2E_NAME"; else say "FAIL: $E2E_NAME"; fi
    exit "$status"
}

# What lies beside the real /etc/hosts, with sizes and times, so that a history or a copy that a
# test changed shows as well as one that it made.
e2e_hosts_names_in_etc() { find /etc -maxdepth 2 -ipath '/etc/*hosts*' -printf '%p %y %s %T@\n' | sort; }

# Inside the namespace: /etc an overlay whose changes go to FOLDER, so that what a change keeps
# beside /etc/hosts (the reset's copy, the history) stays in the test.
overlay_etc() {
    mkdir -p "$1/etc-upper" "$1/etc-work"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/etc-upper,workdir=$1/etc-work" /etc ||
        give_up "an overlay on /etc"
}

# --- X server and window manager ------------------------------------------------------------
start_xvfb() {
    local folder="$1"
    shift
    : >"$folder/display"
    Xvfb -displayfd 3 "$@" -nolisten tcp -screen 0 1024x768x24 -dpi 96 -noreset \
        3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    local pid=$!
    started_pids+=("$pid")
    wait_for e2e_display_written "$folder/display" "$pid"
    [[ -s "$folder/display" ]] || give_up "Xvfb starts on a free display (see $folder/xvfb.log)"
    DISPLAY=":$(tr -dc 0-9 <"$folder/display")"
    export DISPLAY
}

# The number is written, or the server has ended and never will write it.
e2e_display_written() { [[ -s "$1" ]] || process_ended "$2"; }

start_openbox() {
    local folder="$1"
    openbox --sm-disable >"$folder/openbox.log" 2>&1 &
    started_pids+=("$!")
    wait_for e2e_wm_ready ||
        give_up "openbox manages the display $DISPLAY (see $folder/openbox.log)"
}

e2e_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

screenshot() {
    [[ -n "${DISPLAY:-}" ]] && timeout 10 import -window root "$1" 2>/dev/null
}

# --- D-Bus and the accessibility bus ----------------------------------------------------------
start_session_bus() {
    local folder="$1"
    : >"$folder/session-bus"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$folder/session-bus" \
        >"$folder/session-bus.log" 2>&1 &
    local pid=$!
    started_pids+=("$pid")
    wait_for e2e_bus_address_written "$folder/session-bus" "$pid"
    [[ -s "$folder/session-bus" ]] ||
        give_up "dbus-daemon starts a session bus (see $folder/session-bus.log)"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$folder/session-bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

e2e_bus_address_written() { [[ -s "$1" ]] || process_ended "$2"; }

start_accessibility_bus() {
    local folder="$1"
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$folder/accessibility-bus.log" 2>&1 &
    started_pids+=("$!")
    wait_for e2e_accessibility_bus_answers ||
        give_up "at-spi-bus-launcher starts the accessibility bus (see $folder/accessibility-bus.log)"
}

e2e_accessibility_bus_answers() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
        grep -q 'unix:'
}

# --- Windows --------------------------------------------------------------------------------
find_visible_window() {
    timeout "${2:-${wait_seconds:-10}}" xdotool search --sync --onlyvisible --name "$1" \
        2>/dev/null | head -n 1
}

visible_window_titled() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] && echo "$id" && return 0
    done
    return 1
}

wait_for_window_titled() {
    local deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        visible_window_titled "$1" && return 0
        process_ended "$3" && return 1
        sleep 0.1
    done
    return 1
}

no_visible_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

window_focused() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

# --- The window's controls --------------------------------------------------------------------
click_domain_edit() { click_at $((64 + 83)) $((16 + 10)); }
click_address_edit() { click_at $((296 + 83)) $((16 + 10)); }
click_reset_button() { click_at $((16 + 56)) $((48 + 12)); }
click_add_button() { click_at $((136 + 56)) $((48 + 12)); }
click_close_button() { click_at $((373 + 40)) $((48 + 12)); }
click_help_button() { click_at $((256 + 56)) $((48 + 12)); }
click_site_link() { click_at $((360 + 48)) $((80 + 8)); }

type_mapping() {
    click_domain_edit
    xdotool type --delay 30 "$1"
    click_address_edit
    xdotool type --delay 30 "$2"
}

# --- A stand-in URL handler -------------------------------------------------------------------
write_url_recorder() {
    cat >"$1" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>'$2'
EOF
    chmod 755 "$1"
}

# --- Ending what the test started -----------------------------------------------------------
stop_started_processes() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${started_pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
}

finish_e2e() {
    local status="$1" folder="$2" hint="$3"
    ((failures > 0)) && status=1
    step_done
    stop_started_processes
    umount /etc/hosts 2>/dev/null
    if ((status == 0)) && [[ "${TORVANE_E2E_KEEP:-}" != 1 ]]; then
        rm -rf "$folder"
    else
        ((status != 0)) && say "$failures failed checks"
        say "kept for diagnosis: $folder${hint:+ ($hint)}"
    fi
    exit "$status"
}

compile_locales() {
    local folder="$1" name
    shift
    command -v localedef >/dev/null || cannot_run "'localedef' is not installed (libc-bin)"
    mkdir -p "$folder"
    for name in "$@"; do
        [[ -e "/usr/share/i18n/locales/$name" ]] ||
            cannot_run "the locale sources are missing (locales)"
        localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8" >>"$folder/localedef.log" 2>&1 ||
            give_up "compile the locale $name.UTF-8 (see $folder/localedef.log)"
    done
    chmod -R a+rX "$folder"
}

# shellcheck disable=SC2034 # run_as is the calling script's
set_run_as() {
    run_as=()
    if [[ "$(id -u)" == 0 ]]; then
        command -v setpriv >/dev/null || cannot_run "'setpriv' is not installed"
        run_as=(setpriv --reuid="$1" --regid="$2" --clear-groups)
    fi
    run_as+=(env --chdir="${3:?set_run_as: no folder}")
}

stop_wine() {
    "$@" timeout 20 wineserver -k >/dev/null 2>&1
    "$@" timeout 20 wineserver -w >/dev/null 2>&1
}

# The stock hosts text that a reset writes, as the window tests check it.
# On Windows:
#   stock_hosts_layout FILE        seventeen "#" lines, an empty line, the loopback entry and the
#                                  extra empty line, every line ended by CR LF.
#   ends_with_stock_loopback FILE  the file ends with the loopback entry, CR LF, CR LF.
# On Linux:
#   linux_stock_hosts_layout FILE OWN_LINE
#                                  the same comment block, empty line and loopback entry, then
#                                  OWN_LINE (the machine's names on 127.0.1.1; none when empty),
#                                  the three IPv6 entries and the extra empty line, every line
#                                  ended by LF alone.
stock_hosts_layout() {
    awk '
        { if (substr($0, length($0), 1) != "\r") bad = 1; line = substr($0, 1, length($0) - 1) }
        NR <= 17 && substr(line, 1, 1) != "#" { bad = 1 }
        NR == 18 && line != "" { bad = 1 }
        NR == 19 && line != "127.0.0.1       localhost" { bad = 1 }
        NR == 20 && line != "" { bad = 1 }
        END { exit (bad || NR != 20) }
    ' "$1"
}
ends_with_stock_loopback() {
    test "$(tail -c 29 "$1" | od -An -c | tr -s ' \n' ' ')" == \
        "$(printf '127.0.0.1       localhost\r\n\r\n' | od -An -c | tr -s ' \n' ' ')"
}
linux_stock_hosts_layout() {
    awk -v own="$2" '
        BEGIN {
            want[++n] = ""
            want[++n] = "127.0.0.1       localhost"
            if (own != "") want[++n] = own
            want[++n] = "::1             localhost ip6-localhost ip6-loopback"
            want[++n] = "ff02::1         ip6-allnodes"
            want[++n] = "ff02::2         ip6-allrouters"
            want[++n] = ""
        }
        /\r/ { bad = 1 }
        NR <= 17 && substr($0, 1, 1) != "#" { bad = 1 }
        NR > 17 && $0 != want[NR - 17] { bad = 1 }
        END { exit (bad || NR != 17 + n) }
    ' "$1"
}
