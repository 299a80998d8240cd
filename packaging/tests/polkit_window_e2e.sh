#!/usr/bin/env bash
# End-to-end test of the installed window with the real polkit, as CI runs it (root, no
# desktop): the package's /usr/bin/torvane runs as the unprivileged test user under Xvfb and
# openbox, in the private namespace of polkit_e2e.sh (its own system bus and polkitd, the
# package installed in overlays, a root-owned 0644 file over /etc/hosts). xdotool types a
# mapping and clicks 增加域名; the window's own write is refused for lack of rights, so it
# runs pkexec with the installed writer:
#   - a polkit rule allows the action: the add's message box shows and the hosts file gains
#     exactly the mapping line;
#   - a rule refuses it: the error box shows and the hosts file is unchanged;
#   - no rule and no authentication agent (none runs here): the error box that says that no
#     password dialog could show, and the hosts file is unchanged.
# The session is Chinese (LANG=zh_CN.UTF-8): the window loads Qt's Chinese translation, so
# the boxes' button reads 确定; a second start in an English session loads none (OK).
#
# Usage: polkit_window_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder (logs, the captured boxes, the screenshot)
# also when the test passes.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
set -u

readonly window_tools=(Xvfb openbox xauth mcookie xdotool xwininfo xprop import convert ps)
if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    polkit_run_isolated polkit_window_e2e "${BASH_SOURCE[0]}" "${1:-}" "${window_tools[@]}"
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
readonly deb="$1"
POLKIT_SCRATCH="$2"
readonly scratch="$POLKIT_SCRATCH"
# How long wait_for polls: the test waits for events and never for a fixed time.
readonly wait_seconds=20
readonly initial_hosts=$'# polkit window e2e\n127.0.0.1\tlocalhost\n'
readonly map_domain=polkit-window.example.test
readonly map_address=192.0.2.8
readonly added_line="$map_address"$'\t'"$map_domain"$'\n'

launcher_pid=""

# The screen at the first failure (fail calls this), the moment that shows what went wrong.
on_first_failure() {
    screenshot "$scratch/failure.png"
    ps -U "$POLKIT_TEST_USER" -u "$POLKIT_TEST_USER" -o pid,ppid,ruser,euser,args >"$scratch/ps.txt"
}

cleanup() {
    local pid
    # The window is the launcher's child (setsid execs it), found also when it never showed.
    if [[ -n "$launcher_pid" ]]; then
        for pid in $(ps -o pid= --ppid "$launcher_pid"); do
            kill "$pid" 2>/dev/null
        done
    fi
    stop_started_processes
    umount /etc/hosts 2>/dev/null
    polkit_stop_all
    if ((failures > 0)) || [[ "${TORVANE_E2E_KEEP:-}" == 1 ]]; then
        say "  the program's output: $scratch/torvane.log; screenshots:" \
            "$(cd "$scratch" && echo *.png)"
    fi
    if ((failures > 0)); then
        say "$failures failed checks"
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- The system: polkit_e2e.sh's namespace with the package, a rule that allows ---------------
polkit_set_up_system "$scratch" "$deb" 50-torvane-window-e2e
# A root-owned file over /etc/hosts, which the test user may read and not write.
polkit_mount_fresh_hosts "$initial_hosts" "starting the window"

# The test user's own HOME and XDG_RUNTIME_DIR, which Qt and fontconfig write to.
user_home="$scratch/home"
user_runtime="$scratch/runtime"
mkdir -p "$user_home" "$user_runtime"
chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$user_home" "$user_runtime"
chmod 700 "$user_runtime"

# --- X server and window manager -------------------------------------------------------------
polkit_start_xvfb_for_test_user "$scratch"
pass "Xvfb runs on display $DISPLAY"

mkdir -p "$scratch/wm-home"
HOME="$scratch/wm-home" start_openbox "$scratch"

# --- The window, as the test user --------------------------------------------------------------
# polkit_run_as_user starts it as a desktop would: a clean environment, no terminal, so that
# pkexec asks polkitd and no text agent.
# start_window LANG LOG: the installed window in a session of LANG, its output in LOG.
start_window() {
    polkit_run_as_user DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" HOME="$user_home" \
        XDG_RUNTIME_DIR="$user_runtime" LANG="$1" /usr/bin/torvane >"$2" 2>&1 &
    launcher_pid=$!
    started_pids+=("$launcher_pid")
}
start_window zh_CN.UTF-8 "$scratch/torvane.log"

window=$(find_visible_window '^Torvane$')
[[ -n "$window" ]] || give_up "a visible window titled 'Torvane' appears"
wait_for window_viewable "$window" || give_up "the Torvane window becomes viewable"
pass "the installed window appears"

# The process that owns the window (its _NET_WM_PID), not merely the one the test started.
app_pid=$(xdotool getwindowpid "$window")
app_user=$(ps -o user= -p "$app_pid")
check "the window's process ($app_pid) runs as $POLKIT_TEST_USER (got '$app_user')" \
    test "$app_user" == "$POLKIT_TEST_USER"
app_exe=$(readlink "/proc/$app_pid/exe")
check "the window's process is the installed /usr/bin/torvane (got '$app_exe')" \
    test "$app_exe" == /usr/bin/torvane

# Qt reads its translation by mapping the file; so does FreeType a font.
readonly zh_translation=/usr/share/qt6/translations/qtbase_zh_CN.qm
maps() { grep -qF -e "$2" "/proc/$1/maps"; }
check "in a Chinese session the window loads Qt's Chinese translation ($zh_translation)" \
    maps "$app_pid" "$zh_translation"

# The click_* of testsupport/e2e.sh click through this: X, Y inside the frame around the
# controls, at (8, 8) in the client area.
# No "mousemove --sync": it waits for the pointer to move, which it does not when it is
# already there, as for the second click on 增加域名. The server handles the test's pointer
# events in order, so the click lands where the move put the pointer.
click_at() {
    xdotool mousemove --window "$window" $((8 + $1)) $((8 + $2)) click 1
}

timeout 5 xdotool windowactivate --sync "$window"

# --- Telling the boxes apart ---------------------------------------------------------------------
# Both boxes are titled "Velquist". What sets the error box apart is its Critical icon, which
# styles and icon themes draw red (a red disc or sign), while the message box has no icon and
# only grey, black and white pixels. Counting the strongly red pixels of the box's own window
# checks for the icon itself, whatever the font, the wrapping of the text or the size of the
# box; the message box, whose count must stay below the icon's, shows that the count is not
# just the look of any box. A larger size would follow as much from a longer text as from
# the icon, and two captures differ for any text at all. A box is captured once it is
# painted: an unpainted window is one flat colour.
capture_box() {
    import -window "$1" "$2" 2>/dev/null
}
box_colours() { convert "$1" -format '%k' info:; }
readonly icon_red_pixels=100 # a 32 x 32 Critical icon has some 570
red_pixels() {
    convert "$1" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 >= 160 && $4 <= 96 && $5 <= 96 { n++ } END { print n + 0 }'
}
captured_painted() { capture_box "$1" "$2" && (($(box_colours "$2") > 2)); }
captured_with_icon() { capture_box "$1" "$2" && (($(red_pixels "$2") >= icon_red_pixels)); }

dismiss_box() {
    timeout 5 xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers Return
    check "Return dismisses the box" wait_for no_visible_window '^Velquist$'
}

# Clicks 增加域名 and sets box to the box titled "Velquist" that shows, empty when none does.
click_add_for_box() {
    click_add_button
    box=$(find_visible_window '^Velquist$')
    check "a box titled 'Velquist' appears after clicking 增加域名" test -n "$box"
}

# --- 1. A rule allows the action: the add is written by the writer through pkexec ------------
step "a rule allows the action"
type_mapping "$map_domain" "$map_address"
click_add_for_box
check "the hosts file is the old content plus '$map_address<TAB>$map_domain<LF>'" \
    polkit_hosts_is "$initial_hosts$added_line"
message_size=""
if [[ -n "$box" ]]; then
    message_size=$(client_size "$box")
    if wait_for captured_painted "$box" "$scratch/message-box.png"; then
        red=$(red_pixels "$scratch/message-box.png")
        check "it is the message box, without an icon ($red red pixels, $message_size)" \
            test "$red" -lt "$icon_red_pixels"
    else
        fail "the message box is painted"
    fi
    dismiss_box "$box"
fi

# --- 2. A rule refuses the action: the error box, nothing written ----------------------------
step "a rule refuses the action"
polkit_install_rule 50-torvane-window-e2e "$(polkit_rule_for_test_user polkit.Result.NO)"
polkit_restart_polkitd || give_up "restarting polkitd"
# The fields still hold the mapping.
timeout 5 xdotool windowactivate --sync "$window"
click_add_for_box
if [[ -n "$box" ]]; then
    error_size=$(client_size "$box")
    check "it is the error box, with the Critical icon ($error_size; message box $message_size)" \
        wait_for captured_with_icon "$box" "$scratch/error-box.png"
    screenshot "$scratch/refused.png"
    dismiss_box "$box"
fi
check "the hosts file is unchanged" polkit_hosts_is "$initial_hosts$added_line"

# --- 3. No rule and no authentication agent: no password dialog could show -------------------
step "no rule, no authentication agent"
polkit_remove_rule 50-torvane-window-e2e
polkit_restart_polkitd || give_up "restarting polkitd"
timeout 5 xdotool windowactivate --sync "$window"
click_add_for_box
if [[ -n "$box" ]]; then
    no_dialog_size=$(client_size "$box")
    check "it is the error box, with the Critical icon ($no_dialog_size)" \
        wait_for captured_with_icon "$box" "$scratch/no-agent-box.png"
    # Its own text, longer than the refusal's: three lines (what happened, what would help,
    # nothing changed) where the refusal has one.
    check "it is not the refusal's box ($no_dialog_size; refused: $error_size)" \
        test "$no_dialog_size" != "$error_size"
    screenshot "$scratch/no-agent.png"
    dismiss_box "$box"
fi
check "the hosts file is unchanged" polkit_hosts_is "$initial_hosts$added_line"

# --- Close ---------------------------------------------------------------------------------------
timeout 5 xdotool windowactivate --sync "$window"
click_close_button
check_ends_with_status_0 "$launcher_pid" "clicking 关闭 ends the program"

# --- An English session: Qt's own English ----------------------------------------------------
step "an English session"
start_window en_US.UTF-8 "$scratch/torvane-en.log"
window=$(find_visible_window '^Torvane$')
[[ -n "$window" ]] || give_up "a visible window titled 'Torvane' appears"
app_pid=$(xdotool getwindowpid "$window")
check "in an English session the window loads no Chinese translation" \
    eval '! maps "$app_pid" qtbase_zh'
timeout 5 xdotool windowactivate --sync "$window"
click_domain_edit
xdotool key --clearmodifiers ctrl+a BackSpace
click_add_button # an empty domain: the message box of the add's first check
box=$(find_visible_window '^Velquist$')
check "a box titled 'Velquist' appears" test -n "$box"
if [[ -n "$box" ]]; then
    wait_for captured_painted "$box" "$scratch/english-box.png"
    screenshot "$scratch/english.png"
    dismiss_box "$box"
fi
timeout 5 xdotool windowactivate --sync "$window"
click_close_button
check "clicking 关闭 ends the program" wait_for process_ended "$launcher_pid"

((failures == 0))
