#!/usr/bin/env bash
# End-to-end test of the installed window under a real Wayland compositor: Debian's weston with
# Qt's wayland platform (qt6-wayland), in the private namespace of polkit_e2e.sh (its own system
# bus and polkitd with a rule that allows the action, the package installed in overlays, a
# root-owned file over /etc/hosts). The compositor and the window run as the unprivileged test
# user, as in a desktop session; the window has no X server (no DISPLAY), so it is a Wayland
# client. What the test checks, it reads from the compositor itself, through weston's debug
# protocol (the scene graph: every surface with its client's PID, position and size) and its
# screenshooter:
#   - the window maps as the installed /usr/bin/torvane on the wayland platform, its surface the
#     fixed client area (499 x 125) inside the title bar and the border that Qt draws;
#   - dragging the corner of that border, and weston's own resize (its modifier and the right
#     button), leave the size as it was, while the same resize does enlarge weston-terminal;
#   - an add typed into the fields is written through pkexec, and its box shows and goes;
#   - the site link and the help button hand their addresses to the desktop (a stand-in
#     xdg-open records them), the help button also when Return presses it; 关闭 ends the
#     program with status 0;
#   - with an X server as well (a Wayland session with XWayland) the window takes X11.
#
# weston's headless backend has no seat, so nothing can type or click there. weston runs with
# its X11 backend instead, its output a window of an Xvfb screen of the same size: xdotool's
# events reach weston as a desktop's keyboard and mouse would, and weston hands them to its
# Wayland clients. The window never sees that X server. Each move, click, key and drag waits
# until weston's protocol log shows that weston handed it to the window
# (testsupport/weston.sh), before the test judges what the window did.
#
# Usage: wayland_window_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder (logs, screenshots) also when the test passes.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=../../testsupport/weston.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/weston.sh" || exit 1
set -u

readonly wayland_tools=(Xvfb xauth mcookie xdotool xwininfo weston weston-debug
    weston-screenshooter import ps)
if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    [[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ]] ||
        E2E_NAME=wayland_window_e2e cannot_run "Qt's wayland platform is missing (qt6-wayland)"
    polkit_run_isolated wayland_window_e2e "${BASH_SOURCE[0]}" "${1:-}" "${wayland_tools[@]}"
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
readonly deb="$1"
POLKIT_SCRATCH="$2"
readonly scratch="$POLKIT_SCRATCH"
readonly wait_seconds=20
readonly socket=torvane-wayland
readonly initial_hosts=$'# wayland window e2e\n127.0.0.1\tlocalhost\n'
readonly map_domain=wayland-window.example.test
readonly map_address=192.0.2.10
readonly added_line="$map_address"$'\t'"$map_domain"$'\n'
readonly site_url="http://www.velquist.example/"
readonly help_url="http://www.velquist.example/tool/Host.htm"
# The client area of the fixed window at 96 dpi, and the border that Qt's own title bar
# ("bradient") draws around it where the compositor draws none: 3 px left, right and below,
# 30 px above.
readonly client_size=499x125
readonly frame_left=3 frame_top=30 frame_right=3 frame_bottom=3

launcher_pid=""

on_first_failure() {
    [[ -S "${user_runtime:-}/$socket" ]] || return 0
    weston_scene_graph >"$scratch/failure-scene-graph.txt"
    weston_screenshot "$scratch/shots" failure.png
}

cleanup() {
    local pid
    # A launcher is a subshell whose program runs in a session of its own, so the program is
    # ended by itself: each of them, as a window that hung at its exit outlives its launcher.
    for pid in "${started_pids[@]}"; do
        for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
            kill "$child" 2>/dev/null
        done
    done
    stop_started_processes
    umount /etc/hosts 2>/dev/null
    polkit_stop_all
    if ((failures > 0)) || [[ "${TORVANE_E2E_KEEP:-}" == 1 ]]; then
        say "  weston: $scratch/weston.log, its protocol log $scratch/protocol.log; the program:" \
            "$scratch/torvane.log; screenshots:" \
            "$(cd "$scratch/shots" 2>/dev/null && echo *.png)"
    fi
    if ((failures > 0)); then
        say "$failures failed checks"
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- The system: polkit_e2e.sh's namespace with the package, a rule that allows ---------------
polkit_set_up_system "$scratch" "$deb" 50-torvane-wayland-e2e
polkit_mount_fresh_hosts "$initial_hosts" "starting the window"

user_home="$scratch/home"
user_runtime="$scratch/runtime"
mkdir -p "$user_home" "$user_runtime" "$scratch/shots" "$scratch/bin"
chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$user_home" "$user_runtime" "$scratch/shots"
chmod 700 "$user_runtime"

# The desktop's URL handler, as the test user finds it first on PATH: records what it is given.
record="$scratch/xdg-open.record"
: >"$record"
chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$record"
write_url_recorder "$scratch/bin/xdg-open" "$record"

# --- The X server under weston, as in polkit_window_e2e.sh ------------------------------------
polkit_start_xvfb_for_test_user "$scratch"

# --- weston, as the test user ------------------------------------------------------------------
# No panel, no screen lock and no on-screen keyboard: only the windows under test. weston's
# window bindings take Ctrl: the X server under weston gives the Super key no modifier.
cat >"$scratch/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
binding-modifier=ctrl
[input-method]
path=
EOF
chmod 644 "$scratch/weston.ini"
: >"$scratch/weston.log"
chown "$POLKIT_TEST_USER:$POLKIT_TEST_USER" "$scratch/weston.log"
# --debug opens the debug protocol and the screenshooter to the compositor's clients.
polkit_run_as_user DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" HOME="$user_home" \
    XDG_RUNTIME_DIR="$user_runtime" weston --backend=x11-backend.so --width=1024 --height=768 \
    --socket="$socket" --config="$scratch/weston.ini" --debug --log="$scratch/weston.log" \
    >"$scratch/weston.out" 2>&1 &
started_pids+=("$!")
wait_for test -S "$user_runtime/$socket" || give_up "weston listens on $socket (see weston.log)"

# A client of the compositor, as the test user.
as_wayland_client() {
    polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" \
        WAYLAND_DISPLAY="$socket" "$@"
}
wait_for weston_scene_graph >/dev/null || give_up "weston's debug protocol answers"
pass "weston runs as $POLKIT_TEST_USER on $socket, its output on the X display $DISPLAY"
weston_start_protocol_log "$scratch/protocol.log"
weston_sync_pointer

# --- The window: a Wayland session without an X server -----------------------------------------
polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" WAYLAND_DISPLAY="$socket" \
    XDG_SESSION_TYPE=wayland LANG=zh_CN.UTF-8 PATH="$scratch/bin:/usr/bin:/bin" /usr/bin/torvane \
    >"$scratch/torvane.log" 2>&1 &
launcher_pid=$!
started_pids+=("$launcher_pid")
# The window's process is the one that weston names for the view.
wait_for eval 'weston_toplevel_views Torvane | grep -q .' ||
    give_up "weston shows a toplevel window 'Torvane' (see torvane.log)"
view=$(weston_toplevel_views Torvane | head -n 1)
app_pid=${view%% *}
wait_for eval 'weston_view_of Torvane "$app_pid" | grep -q " [1-9][0-9]* [1-9][0-9]* [1-9][0-9]* [1-9][0-9]*$"'
view=$(weston_view_of Torvane "$app_pid")
pass "weston shows the window 'Torvane' of process $app_pid ($view)"
window_client=$(weston_client_titled Torvane) ||
    give_up "weston's protocol log names the client that titled its window 'Torvane'"
weston_client=$window_client
check "the process is the installed /usr/bin/torvane" \
    test "$(readlink "/proc/$app_pid/exe")" == /usr/bin/torvane
check "it runs on Qt's wayland platform (qt6-wayland)" \
    grep -q 'platforms/libqwayland' "/proc/$app_pid/maps"
check "it has no X server to fall back to" eval '! grep -qz "^DISPLAY=" "/proc/$app_pid/environ"'

expected_view="$((499 + frame_left + frame_right))x$((125 + frame_top + frame_bottom))"
check "its surface is $expected_view: the client area and Qt's title bar and border (got $(weston_view_size "$view"))" \
    test "$(weston_view_size "$view")" == "$expected_view"
check "the opaque client area is $client_size (got $(weston_opaque_size "$view"))" \
    test "$(weston_opaque_size "$view")" == "$client_size"
check "the client area starts below the title bar at $frame_left,$frame_top (got $(weston_opaque_offset "$view"))" \
    test "$(weston_opaque_offset "$view")" == "$frame_left,$frame_top"
read -r _ view_x view_y _ <<<"$view"
say "  weston placed it at $view_x,$view_y (a Wayland window cannot place itself)"
wait_for weston_screenshot "$scratch/shots" window.png
check "weston's screenshooter saves the screen" test -s "$scratch/shots/window.png"

# Screen positions: the client area's origin and the controls inside the frame around them
# (the frame at 8, 8; the click_* of testsupport/e2e.sh).
client_x=$((view_x + frame_left))
client_y=$((view_y + frame_top))
click_at() {
    local x=$((client_x + 8 + $1)) y=$((client_y + 8 + $2))
    weston_pointer_to "$x" "$y" "$view" ||
        give_up "weston hands the window the pointer at $x,$y (see protocol.log)"
    weston_click 1 || give_up "weston hands the window a click at $x,$y (see protocol.log)"
}
# As testsupport/e2e.sh's, each character handed to the window before the next step.
type_mapping() {
    click_domain_edit
    weston_type "$1" || give_up "weston hands the window the keys of '$1' (see protocol.log)"
    click_address_edit
    weston_type "$2" || give_up "weston hands the window the keys of '$2' (see protocol.log)"
}
size_is() { [[ "$(weston_view_size "$(weston_view_of Torvane "$app_pid")")" == "$1" ]]; }

# --- It cannot be resized ------------------------------------------------------------------------
step "resizing"
# weston's own resize: its modifier (Ctrl here) and the right button, pressed in the bottom
# right third of a window (VIEW, as weston_toplevel_views prints it), then dragged down and
# right. weston takes the pointer from the window for the resize, and its leaving shows that the
# press reached weston's binding. weston-terminal shows that the drag resizes a window that may
# be resized.
compositor_resize() {
    local x1 y1 x2 y2 x y
    read -r _ x1 y1 x2 y2 _ <<<"$1"
    x=$((x1 + (x2 - x1) * 5 / 6))
    y=$((y1 + (y2 - y1) * 5 / 6))
    weston_pointer_to "$x" "$y" "$1" &&
        weston_drag 3 ctrl $((x + 100)) $((y + 50)) "$1" resize_took_pointer
}
resize_took_pointer() {
    wait_for weston_sent "$weston_drag_mark" "$weston_client" 'wl_pointer@[0-9]+\.leave\('
}
as_wayland_client SHELL=/bin/sh weston-terminal >"$scratch/terminal.log" 2>&1 &
terminal_launcher=$!
started_pids+=("$terminal_launcher")
terminal_view=""
terminal_shown() {
    terminal_view=$(weston_toplevel_views '' | grep -v "^$app_pid " | head -n 1) &&
        [[ -n "$terminal_view" ]]
}
terminal_client=""
terminal_titled() { terminal_client=$(weston_client_titled "$terminal_title"); }
if wait_for terminal_shown; then
    terminal_pid=${terminal_view%% *}
    terminal_title=$(weston_scene_graph | sed -n "s/.*PID $terminal_pid, .*top-level window '\(.*\)' of .*/\1/p" | head -n 1)
    wait_for terminal_titled || give_up "weston's protocol log names weston-terminal's client"
    weston_client=$terminal_client
    terminal_before=$(weston_view_size "$terminal_view")
    compositor_resize "$terminal_view" ||
        give_up "weston takes its resize gesture over weston-terminal (see protocol.log)"
    terminal_resized() {
        [[ "$(weston_view_size "$(weston_toplevel_views '' | grep "^$terminal_pid " | head -n 1)")" != "$terminal_before" ]]
    }
    check "weston's resize enlarges weston-terminal (it was $terminal_before)" wait_for terminal_resized
    kill "$terminal_pid" 2>/dev/null
    wait_for eval '! weston_toplevel_views "" | grep -q "^$terminal_pid "'
    weston_client=$window_client
else
    fail "weston-terminal shows (see terminal.log)"
fi

compositor_resize "$view" ||
    give_up "weston takes its resize gesture over Torvane (see protocol.log)"
# The size is judged once the window has answered every size that weston offered it.
check "Torvane answers weston's resize" wait_for weston_window_settled "$weston_client"
check "weston's resize leaves Torvane $expected_view" size_is "$expected_view"
# Qt's border: a press in its bottom-right corner may ask weston for an interactive resize.
view=$(weston_view_of Torvane "$app_pid") || give_up "the window is still there after the resize"
read -r _ _ _ view_right view_bottom _ <<<"$view"
border_pressed() {
    wait_for weston_sent "$weston_drag_mark" "$weston_client" \
        'wl_pointer@[0-9]+\.button\([0-9]+, [0-9]+, 272, 1\)' || return 1
    # Qt's decoration handles the press in its own time and may then ask weston for a resize,
    # which weston grants only while the button is down: the drag waits for that request, 2 s
    # at most, as there is nothing to wait for where Qt does not ask.
    poll_seconds=2 wait_for weston_requested "$weston_drag_mark" "$weston_client" \
        'xdg_toplevel@[0-9]+\.resize\('
    return 0
}
if ! weston_pointer_to $((view_right - 1)) $((view_bottom - 1)) "$view" ||
    ! weston_drag 1 "" $((view_right + 120)) $((view_bottom + 80)) "$view" border_pressed; then
    give_up "weston hands the window a drag from the corner of its border (see protocol.log)"
fi
check "Torvane answers the drag of its border" wait_for weston_window_settled "$weston_client"
check "dragging the corner of Qt's border leaves it $expected_view" size_is "$expected_view"
view=$(weston_view_of Torvane "$app_pid") || give_up "the window is still there after the resizes"
read -r _ view_x view_y _ <<<"$view"
client_x=$((view_x + frame_left))
client_y=$((view_y + frame_top))

# --- An add, written through pkexec ----------------------------------------------------------
step "an add"
type_mapping "$map_domain" "$map_address"
click_add_button
box_shown() { weston_toplevel_views Velquist | grep -q "^$app_pid "; }
check "weston shows a box 'Velquist' of the window's process" wait_for box_shown
check "the hosts file is the old content plus '$map_address<TAB>$map_domain<LF>'" \
    polkit_hosts_is "$initial_hosts$added_line"
weston_screenshot "$scratch/shots" added.png
weston_key Return || give_up "weston hands the box the Return key (see protocol.log)"
check "Return dismisses the box" wait_for eval '! box_shown'

# --- The links -----------------------------------------------------------------------------------
step "the links"
recorded() { grep -qxF "$1" "$record"; }
click_site_link
check "clicking 站长常用工具 hands $site_url to the desktop" wait_for recorded "$site_url"
click_help_button
check "clicking 使用帮助 hands $help_url to the desktop" wait_for recorded "$help_url"
# The click left the focus on 使用帮助: Return presses it again.
help_recorded() { (($(grep -cxF "$help_url" "$record") == $1)); }
weston_key Return || give_up "weston hands the window the Return key (see protocol.log)"
check "Return on the focused 使用帮助 hands $help_url to the desktop again" \
    wait_for help_recorded 2
check "the links leave the hosts file alone" polkit_hosts_is "$initial_hosts$added_line"

# --- Close -----------------------------------------------------------------------------------------
click_close_button
check_ends_with_status_0 "$launcher_pid" "clicking 关闭 ends the program"
# Once the program has ended, nothing more can come: the click and Return pressed 使用帮助 once
# each.
check "the desktop got the link's address once and the help's twice (got '$(paste -sd '|' "$record")')" \
    test "$(cat "$record")" == "$site_url"$'\n'"$help_url"$'\n'"$help_url"

# --- A Wayland session with an X server as well: X11 first --------------------------------------
step "a Wayland session with XWayland"
polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" WAYLAND_DISPLAY="$socket" \
    XDG_SESSION_TYPE=wayland DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" LANG=zh_CN.UTF-8 \
    /usr/bin/torvane >"$scratch/torvane-x11.log" 2>&1 &
launcher_pid=$!
started_pids+=("$launcher_pid")
x_window=$(find_visible_window '^Torvane$')
check "the window shows on the X server" test -n "$x_window"
app_pid=$(xdotool getwindowpid "$x_window")
check "it runs on Qt's X11 platform" grep -q 'platforms/libqxcb' "/proc/$app_pid/maps"
check "it is no Wayland client of weston" eval '! weston_view_of Torvane "$app_pid" >/dev/null'
kill "$app_pid" 2>/dev/null
wait_for process_ended "$launcher_pid"

((failures == 0))
