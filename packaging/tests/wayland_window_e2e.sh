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
#     xdg-open records them); 关闭 ends the program with status 0;
#   - with an X server as well (a Wayland session with XWayland) the window takes X11.
#
# weston's headless backend has no seat, so nothing can type or click there. weston runs with
# its X11 backend instead, its output a window of an Xvfb screen of the same size: xdotool's
# events reach weston as a desktop's keyboard and mouse would, and weston hands them to its
# Wayland clients. The window never sees that X server.
#
# Usage: wayland_window_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder (logs, screenshots) also when the test passes.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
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

compositor_pid=""
launcher_pid=""

on_first_failure() {
    declare -F compositor_screenshot >/dev/null || return 0
    scene_graph >"$scratch/failure-scene-graph.txt"
    compositor_screenshot failure.png
}

cleanup() {
    local pid
    for pid in $launcher_pid $compositor_pid; do
        for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
            kill "$child" 2>/dev/null
        done
    done
    stop_started_processes
    umount /etc/hosts 2>/dev/null
    polkit_stop_all
    if ((failures > 0)) || [[ "${TORVANE_E2E_KEEP:-}" == 1 ]]; then
        say "  weston: $scratch/weston.log; the program: $scratch/torvane.log; screenshots:" \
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
compositor_pid=$!
started_pids+=("$compositor_pid")
wait_for test -S "$user_runtime/$socket" || give_up "weston listens on $socket (see weston.log)"

# A client of the compositor, as the test user.
as_wayland_client() {
    polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" \
        WAYLAND_DISPLAY="$socket" "$@"
}
scene_graph() { as_wayland_client timeout 5 weston-debug scene-graph 2>/dev/null; }
# The views of toplevel windows titled TITLE (of every toplevel when TITLE is empty), one a line: "PID X1 Y1 X2 Y2 OX1 OY1 OX2 OY2",
# the surface's corners on the screen and those of the part that the client declared opaque
# (0 0 0 0 for none).
toplevel_views() {
    scene_graph | awk -v wanted="window '$1' of" -v any="$([[ -z "$1" ]] && echo 1)" '
        function corners(s) { gsub(/[^0-9]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
        /^\tView / {
            pid = ""
            if (index($0, "role xdg_toplevel") && (any || index($0, wanted)) && match($0, /PID [0-9]+/)) {
                pid = substr($0, RSTART + 4, RLENGTH - 4); opaque = "0 0 0 0"
            }
        }
        pid != "" && /^\t\tposition:/ { position = corners($0) }
        pid != "" && /^\t\t\[opaque:/ { opaque = corners($0) }
        pid != "" && /^\t\toutputs:/ { print pid, position, opaque; pid = "" }'
}
# The first view of TITLE whose client is PID; fails when there is none.
view_of() { toplevel_views "$1" | awk -v pid="$2" '$1 == pid { print; found = 1; exit } END { exit !found }'; }
view_size() { awk '{ print ($4 - $2) "x" ($5 - $3) }' <<<"$1"; }
opaque_size() { awk '{ print ($8 - $6) "x" ($9 - $7) }' <<<"$1"; }
opaque_offset() { awk '{ print ($6 - $2) "," ($7 - $3) }' <<<"$1"; }
compositor_screenshot() {
    as_wayland_client sh -c 'cd "$0" && timeout 10 weston-screenshooter' "$scratch/shots" &&
        mv "$(ls -t "$scratch"/shots/wayland-screenshot-*.png | head -n 1)" "$scratch/shots/$1"
}
wait_for scene_graph >/dev/null || give_up "weston's debug protocol answers"
pass "weston runs as $POLKIT_TEST_USER on $socket, its output on the X display $DISPLAY"

# --- The window: a Wayland session without an X server -----------------------------------------
polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" WAYLAND_DISPLAY="$socket" \
    XDG_SESSION_TYPE=wayland LANG=zh_CN.UTF-8 PATH="$scratch/bin:/usr/bin:/bin" /usr/bin/torvane \
    >"$scratch/torvane.log" 2>&1 &
launcher_pid=$!
started_pids+=("$launcher_pid")
# The window's process is the one that weston names for the view.
wait_for eval 'toplevel_views Torvane | grep -q .' ||
    give_up "weston shows a toplevel window 'Torvane' (see torvane.log)"
view=$(toplevel_views Torvane | head -n 1)
app_pid=${view%% *}
wait_for eval 'view_of Torvane "$app_pid" | grep -q " [1-9][0-9]* [1-9][0-9]* [1-9][0-9]* [1-9][0-9]*$"'
view=$(view_of Torvane "$app_pid")
pass "weston shows the window 'Torvane' of process $app_pid ($view)"
check "the process is the installed /usr/bin/torvane" \
    test "$(readlink "/proc/$app_pid/exe")" == /usr/bin/torvane
check "it runs on Qt's wayland platform (qt6-wayland)" \
    grep -q 'platforms/libqwayland' "/proc/$app_pid/maps"
check "it has no X server to fall back to" eval '! grep -qz "^DISPLAY=" "/proc/$app_pid/environ"'

expected_view="$((499 + frame_left + frame_right))x$((125 + frame_top + frame_bottom))"
check "its surface is $expected_view: the client area and Qt's title bar and border (got $(view_size "$view"))" \
    test "$(view_size "$view")" == "$expected_view"
check "the opaque client area is $client_size (got $(opaque_size "$view"))" \
    test "$(opaque_size "$view")" == "$client_size"
check "the client area starts below the title bar at $frame_left,$frame_top (got $(opaque_offset "$view"))" \
    test "$(opaque_offset "$view")" == "$frame_left,$frame_top"
read -r _ view_x view_y _ <<<"$view"
say "  weston placed it at $view_x,$view_y (a Wayland window cannot place itself)"
wait_for compositor_screenshot window.png
check "weston's screenshooter saves the screen" test -s "$scratch/shots/window.png"

# Screen positions: the client area's origin and Frame1's controls inside it (Frame1 at 8, 8;
# the click_* of testsupport/e2e.sh).
client_x=$((view_x + frame_left))
client_y=$((view_y + frame_top))
click_at() {
    xdotool mousemove $((client_x + 8 + $1)) $((client_y + 8 + $2)) click 1
}
size_is() { [[ "$(view_size "$(view_of Torvane "$app_pid")")" == "$1" ]]; }

# --- It cannot be resized ------------------------------------------------------------------------
say "--- resizing"
# weston's own resize: its modifier (Ctrl here) and the right button, pressed in the bottom
# right third of a window (VIEW, as toplevel_views prints it), then dragged down and right.
# weston-terminal shows that the drag resizes a window that may be resized.
compositor_resize() {
    local x1 y1 x2 y2 x y
    read -r _ x1 y1 x2 y2 _ <<<"$1"
    x=$((x1 + (x2 - x1) * 5 / 6))
    y=$((y1 + (y2 - y1) * 5 / 6))
    xdotool mousemove "$x" "$y" keydown ctrl mousedown 3 sleep 0.1 \
        mousemove $((x + 20)) $((y + 10)) sleep 0.1 \
        mousemove $((x + 100)) $((y + 50)) sleep 0.2 mouseup 3 keyup ctrl
}
as_wayland_client SHELL=/bin/sh weston-terminal >"$scratch/terminal.log" 2>&1 &
terminal_launcher=$!
started_pids+=("$terminal_launcher")
terminal_view=""
terminal_shown() { terminal_view=$(toplevel_views '' | grep -v "^$app_pid " | head -n 1) && [[ -n "$terminal_view" ]]; }
if wait_for terminal_shown; then
    terminal_before=$(view_size "$terminal_view")
    terminal_pid=${terminal_view%% *}
    compositor_resize "$terminal_view"
    terminal_resized() {
        [[ "$(view_size "$(toplevel_views '' | grep "^$terminal_pid " | head -n 1)")" != "$terminal_before" ]]
    }
    check "weston's resize enlarges weston-terminal (it was $terminal_before)" wait_for terminal_resized
    kill "$terminal_pid" 2>/dev/null
    wait_for eval '! toplevel_views "" | grep -q "^$terminal_pid "'
else
    fail "weston-terminal shows (see terminal.log)"
fi

compositor_resize "$view"
sleep 0.5 # weston-terminal was resized by now
check "weston's resize leaves Torvane $expected_view" size_is "$expected_view"
# Qt's border: a press in its bottom-right corner asks weston for an interactive resize.
view=$(view_of Torvane "$app_pid") || give_up "the window is still there after the resize"
read -r _ _ _ view_right view_bottom _ <<<"$view"
xdotool mousemove $((view_right - 1)) $((view_bottom - 1)) mousedown 1 \
    mousemove $((view_right + 60)) $((view_bottom + 40)) sleep 0.2 \
    mousemove $((view_right + 120)) $((view_bottom + 80)) sleep 0.2 mouseup 1
sleep 0.5
check "dragging the corner of Qt's border leaves it $expected_view" size_is "$expected_view"
view=$(view_of Torvane "$app_pid") || give_up "the window is still there after the resizes"
read -r _ view_x view_y _ <<<"$view"
client_x=$((view_x + frame_left))
client_y=$((view_y + frame_top))

# --- An add, written through pkexec ----------------------------------------------------------
say "--- an add"
type_mapping "$map_domain" "$map_address"
click_command2
box_shown() { toplevel_views Velquist | grep -q "^$app_pid "; }
check "weston shows a box 'Velquist' of the window's process" wait_for box_shown
check "the hosts file is the old content plus '$map_address<TAB>$map_domain<LF>'" \
    polkit_hosts_is "$initial_hosts$added_line"
compositor_screenshot added.png
xdotool key --clearmodifiers Return
check "Return dismisses the box" wait_for eval '! box_shown'

# --- The links -----------------------------------------------------------------------------------
say "--- the links"
recorded() { grep -qxF "$1" "$record"; }
click_label2
check "clicking 站长常用工具 hands $site_url to the desktop" wait_for recorded "$site_url"
click_command4
check "clicking 使用帮助 hands $help_url to the desktop" wait_for recorded "$help_url"
check "the links leave the hosts file alone" polkit_hosts_is "$initial_hosts$added_line"

# --- Close -----------------------------------------------------------------------------------------
click_command3
check_ends_with_status_0 "$launcher_pid" "clicking 关闭 ends the program"

# --- A Wayland session with an X server as well: X11 first --------------------------------------
say "--- a Wayland session with XWayland"
polkit_run_as_user HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" WAYLAND_DISPLAY="$socket" \
    XDG_SESSION_TYPE=wayland DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" LANG=zh_CN.UTF-8 \
    /usr/bin/torvane >"$scratch/torvane-x11.log" 2>&1 &
launcher_pid=$!
started_pids+=("$launcher_pid")
x_window=$(find_visible_window '^Torvane$')
check "the window shows on the X server" test -n "$x_window"
app_pid=$(xdotool getwindowpid "$x_window")
check "it runs on Qt's X11 platform" grep -q 'platforms/libqxcb' "/proc/$app_pid/maps"
check "it is no Wayland client of weston" eval '! view_of Torvane "$app_pid" >/dev/null'
kill "$app_pid" 2>/dev/null
wait_for process_ended "$launcher_pid"

((failures == 0))
