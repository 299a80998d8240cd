#!/usr/bin/env bash
# End-to-end test of the built torvane binary in a real X server.
#
# Runs the window under Xvfb and openbox inside a private mount namespace, with /etc an overlay
# (what a reset keeps beside /etc/hosts stays in the namespace), a temporary file bind-mounted
# over /etc/hosts and a host name of its own, and drives it with xdotool: add a mapping, reset
# the hosts file, follow the site link (a fake xdg-open records the address), Tab to 使用帮助 and
# press it with Return, close the window.
#
# Usage: window_e2e.sh path/to/torvane
# Needs root for the mount namespace. Without root or a needed tool it fails; with
# TORVANE_E2E_ALLOW_SKIP=1 it exits 77 (skipped) instead. TORVANE_E2E_KEEP=1 keeps the
# screenshot and logs also when the test passes.

# shellcheck source-path=SCRIPTDIR source=../../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/e2e.sh" || exit 1
set -u

readonly expected_site_url="http://www.velquist.example/"
readonly expected_help_url="http://www.velquist.example/tool/Host.htm"
readonly wait_seconds=10

# Unlike the other tests, this one fails where it cannot run unless it is told that it may
# skip (ui/tests/e2e/CMakeLists.txt): its own rule instead of the library's CI rule.
cannot_run() {
    say "window_e2e: cannot run: $*"
    if [[ "${TORVANE_E2E_ALLOW_SKIP:-}" == 1 ]]; then
        say "SKIP (TORVANE_E2E_ALLOW_SKIP=1)"
        exit 77
    fi
    say "FAIL (set TORVANE_E2E_ALLOW_SKIP=1 to skip where this test cannot run)"
    exit 1
}

# ---------------------------------------------------------------------------------------------
# Outside the namespace: check what the test needs, run it in a private mount namespace, and
# make sure the machine's own hosts file came out untouched.
if [[ "${TORVANE_E2E_INSIDE:-}" != 1 ]]; then
    run_in_hosts_namespace "$0" "${1:-}" hostname getent Xvfb openbox xdotool xdpyinfo xwininfo \
        xprop import cmp timeout
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
binary="$1"
tmp="$(mktemp -d -t torvane-e2e.XXXXXX)"

cleanup() {
    local status=$?
    ((failures > 0)) && status=1
    if ((status != 0)) && [[ ! -e "$tmp/e2e.png" ]]; then
        screenshot "$tmp/e2e.png"
    fi
    stop_started_processes
    umount /etc/hosts 2>/dev/null
    umount /etc 2>/dev/null
    if ((status == 0)) && [[ "${TORVANE_E2E_KEEP:-}" != 1 ]]; then
        rm -rf "$tmp"
    else
        ((status != 0)) && say "$failures failed checks"
        say "kept for diagnosis: $tmp"
        say "  screenshot: $tmp/e2e.png, program output: $tmp/torvane.log"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- The host name and the hosts file ---------------------------------------------------------
# The window takes the machine's names for its reset text from these when it starts.
hostname torvane-e2e || give_up "set the namespace's own host name"
overlay_etc "$tmp"
hosts="$tmp/hosts"
{
    printf '# e2e starting content\n10.1.2.3\toriginal-entry.test\n'
    printf '127.0.1.1\ttorvane-e2e.example.test\ttorvane-e2e\n'
} >"$hosts"
cp "$hosts" "$tmp/hosts.original"
mount --bind "$hosts" /etc/hosts || give_up "bind-mount a temporary file over /etc/hosts"
check "/etc/hosts shows the temporary file after the bind mount" cmp -s /etc/hosts "$tmp/hosts.original"
((failures == 0)) || exit 1

# --- X server and window manager ---------------------------------------------------------------
start_xvfb "$tmp"
xdpyinfo >/dev/null 2>&1 || give_up "Xvfb answers on $DISPLAY"
pass "Xvfb runs on display $DISPLAY"

start_openbox "$tmp"
pass "openbox manages the display"

# --- A fake xdg-open that records what it is asked to open -------------------------------------
mkdir -p "$tmp/bin" "$tmp/runtime"
chmod 700 "$tmp/runtime"
record="$tmp/xdg-open.record"
write_url_recorder "$tmp/bin/xdg-open" "$record"

# --- The program ---------------------------------------------------------------------------------
env -u WAYLAND_DISPLAY -u BROWSER -u DEFAULT_BROWSER -u QT_SCALE_FACTOR \
    -u QT_SCREEN_SCALE_FACTORS -u SESSION_MANAGER \
    PATH="$tmp/bin:$PATH" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$tmp/runtime" \
    "$binary" >"$tmp/torvane.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")

window="$(find_visible_window '^Torvane$' 20)"
[[ -n "$window" ]] || give_up "a visible window titled 'Torvane' appears within 20s"
wait_for window_viewable "$window" || give_up "the Torvane window becomes viewable"
pass "a window titled 'Torvane' appears"
# Input goes where the keyboard focus is: the window has it before anything is typed.
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
wait_for window_focused "$window" || give_up "the Torvane window takes the keyboard focus"

title="$(xdotool getwindowname "$window")"
check "the window title is exactly 'Torvane' (got '$title')" test "$title" == Torvane

size="$(client_size "$window")"
check "the client area is 499x125 (got $size)" test "$size" == 499x125

# The frame that openbox adds (its _NET_FRAME_EXTENTS) counts: its centre is the screen's.
frame_centre() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$window" |
        awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
             /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
    IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed 's/.*= //')
    [[ -n "$bottom" ]] || return 1
    printf '%s %s\n' $(((x - left) + (w + left + right) / 2)) $(((y - top) + (h + top + bottom) / 2))
}
frame_centred() {
    local cx cy
    read -r cx cy < <(frame_centre) || return 1
    ((cx >= 511 && cx <= 513 && cy >= 383 && cy <= 385))
}
wait_for frame_centred
check "the window with its frame is centred on the 1024x768 screen (frame centre: $(frame_centre))" \
    frame_centred

# Positions inside the client area: the frame around the controls sits at (8, 8), the controls
# inside it (the click_* of testsupport/e2e.sh).
frame_x=8
frame_y=8
click_at() {
    timeout 5 xdotool mousemove --sync --window "$window" $((frame_x + $1)) $((frame_y + $2)) click 1
}

file_changed_from() { ! cmp -s "$hosts" "$1"; }

# --- Add a mapping ---------------------------------------------------------------------------------
type_mapping abc.test 127.0.0.1
click_add_button

box="$(find_visible_window '^Velquist$' "$wait_seconds")"
check "a message box titled 'Velquist' appears after clicking 增加域名" test -n "$box"

{
    cat "$tmp/hosts.original"
    printf '127.0.0.1\tabc.test\n'
} >"$tmp/hosts.expected-add"
check "the hosts file is the old content plus '127.0.0.1<TAB>abc.test<LF>'" \
    cmp -s "$hosts" "$tmp/hosts.expected-add"

if [[ -n "$box" ]]; then
    timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers Return
    check "Return dismisses the message box" wait_for no_visible_window '^Velquist$'
fi

# --- Reset the hosts file --------------------------------------------------------------------------
cp "$hosts" "$tmp/hosts.before-reset"
click_reset_button
wait_for file_changed_from "$tmp/hosts.before-reset"

no_old_content() { ! grep -q -e 'original-entry' -e 'e2e starting' -e 'abc.test' "$hosts"; }
check "after 初始化解析 the file has the Linux stock layout with the machine's names (LF)" \
    linux_stock_hosts_layout "$hosts" "127.0.1.1       torvane-e2e.example.test torvane-e2e"
resolves() { getent "$1" "$2" | awk '{print $1}' | grep -qxF "$3"; }
check "after 初始化解析 the host name resolves to 127.0.1.1 ($(getent hosts torvane-e2e))" \
    resolves hosts torvane-e2e 127.0.1.1
check "after 初始化解析 localhost resolves to ::1 ($(getent ahostsv6 localhost | head -n 1))" \
    resolves ahostsv6 localhost ::1
check "after 初始化解析 none of the old content is left" no_old_content
check "the reset kept the old content beside the file, byte for byte" \
    cmp -s /etc/hosts.torvane-before-reset "$tmp/hosts.before-reset"

# --- The site link ----------------------------------------------------------------------------------
cp "$hosts" "$tmp/hosts.before-link"
click_site_link
record_has_url() { grep -qxF "$expected_site_url" "$record" 2>/dev/null; }
wait_for record_has_url
check "clicking 站长常用工具 runs xdg-open with $expected_site_url (got '$(cat "$record" 2>/dev/null)')" \
    record_has_url
check "the link leaves the hosts file alone" cmp -s "$hosts" "$tmp/hosts.before-link"
# A box after the reset would be modal and take the link's click: that the click came through
# shows that the window had handled the reset and showed none.
check "no message box follows the reset" no_visible_window '^Velquist$'

# --- Return on a focused button --------------------------------------------------------------------
# The focus is still on 初始化解析, which the reset's click gave it: Tab goes past the unseen field
# to 使用帮助, and Return presses it. Its address arriving shows that each key did.
record_has() { grep -qxF "$1" "$record" 2>/dev/null; }
wait_for window_focused "$window" || fail "the window has the keyboard focus before the keys"
cp "$hosts" "$tmp/hosts.before-return"
xdotool key --clearmodifiers Tab Tab Return
check "Tab, Tab and Return on 使用帮助 run xdg-open with $expected_help_url" \
    wait_for record_has "$expected_help_url"
check "the keys leave the hosts file alone" cmp -s "$hosts" "$tmp/hosts.before-return"

# --- Close ---------------------------------------------------------------------------------------------
screenshot "$tmp/e2e.png"
click_close_button
check_ends_with_status_0 "$app_pid" "clicking 关闭 ends the program"
# Once the program has ended, nothing more can come: Return pressed 使用帮助 once.
check "xdg-open ran once for the link and once for 使用帮助 (got '$(paste -sd '|' "$record")')" \
    test "$(cat "$record")" == "$expected_site_url"$'\n'"$expected_help_url"

((failures == 0))
