#!/usr/bin/env bash
# End-to-end test of what a screen reader gets from the built torvane binary over AT-SPI.
#
# Runs the window under Xvfb and openbox with a private D-Bus session bus and accessibility bus,
# inside a private mount namespace with a temporary file bind-mounted over /etc/hosts, and reads
# it with an AT-SPI client (atspi_client.py) as Orca would: the window's role and name; at every
# stop of Tab, the focused control's role and name; the labels of the two fields and the
# program's locale; the site link's
# role and its press action, which has a stand-in xdg-open record the address; and the message box
# of an add, pressed through the button's action, activated as an alert that holds its text;
# then a table of questions of the two fields' texts (at, before and after the start, the
# middle, the end and past the end, for every boundary; holding ASCII, Chinese, a space and
# nothing), each answered within a bound, and the window still answering and moving on with Tab.
#
# Usage: window_atspi_e2e.sh path/to/torvane
# Needs root for the mount namespace. Exit status: 0 passed, 1 failed, 77 cannot run here (1 when
# CI is set). TORVANE_E2E_KEEP=1 keeps the tree, the screenshot and the logs also when it passes.

# shellcheck source-path=SCRIPTDIR source=../../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/e2e.sh" || exit 1
set -u

readonly expected_site_url="http://www.velquist.example/"
readonly wait_seconds=10
readonly python=/usr/bin/python3 # Debian's, which has the AT-SPI bindings
client="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/atspi_client.py"
readonly client

# ---------------------------------------------------------------------------------------------
# Outside the namespace: check what the test needs, run it in a private mount namespace, and
# make sure the machine's own hosts file came out untouched.
if [[ "${TORVANE_E2E_INSIDE:-}" != 1 ]]; then
    command -v "$python" >/dev/null || cannot_run "'$python' is not installed"
    "$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' \
        2>/dev/null || cannot_run "the AT-SPI bindings for Python are missing (gir1.2-atspi-2.0, python3-gi)"
    run_in_hosts_namespace "$0" "${1:-}" Xvfb openbox xdotool xdpyinfo import dbus-daemon \
        dbus-send /usr/libexec/at-spi-bus-launcher
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
binary="$1"
tmp="$(mktemp -d -t torvane-atspi-e2e.XXXXXX)"
app_pid=

atspi() { "$python" "$client" "$1" "$app_pid" "${@:2}"; }

on_first_failure() {
    # Bounded: a frozen program answers no call.
    [[ -n "$app_pid" ]] && timeout 20 "$python" "$client" tree "$app_pid" >"$tmp/tree-at-failure.txt" 2>&1
    screenshot "$tmp/atspi-e2e.png"
}

cleanup() {
    finish_e2e $? "$tmp" "tree.txt: the accessible tree; text-questions.txt: the questions of the fields' texts and their answers; torvane.log; *.log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- The hosts file, X, D-Bus and the accessibility bus ----------------------------------------
hosts="$tmp/hosts"
printf '# e2e starting content\n' >"$hosts"
cp "$hosts" "$tmp/hosts.original"
overlay_etc "$tmp"
mount --bind "$hosts" /etc/hosts || give_up "bind-mount a temporary file over /etc/hosts"

mkdir -p "$tmp/bin" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"
start_xvfb "$tmp"
start_openbox "$tmp"
start_session_bus "$tmp"
start_accessibility_bus "$tmp"
pass "Xvfb, openbox, a session bus and the accessibility bus run (display $DISPLAY)"

record="$tmp/xdg-open.record"
write_url_recorder "$tmp/bin/xdg-open" "$record"

# --- The program, seen on the accessibility bus -------------------------------------------------
# Qt's bridge joins the bus when a screen reader is said to run; QT_LINUX_ACCESSIBILITY_ALWAYS_ON
# says so without one.
env -u WAYLAND_DISPLAY -u BROWSER -u DEFAULT_BROWSER -u QT_SCALE_FACTOR \
    -u QT_SCREEN_SCALE_FACTORS -u SESSION_MANAGER -u AT_SPI_BUS_ADDRESS \
    PATH="$tmp/bin:$PATH" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$binary" >"$tmp/torvane.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")

window="$(find_visible_window '^Torvane$' 20)"
[[ -n "$window" ]] || give_up "a visible window titled 'Torvane' appears within 20s"
atspi wait-app 20 || give_up "the program shows its window on the accessibility bus"
atspi tree >"$tmp/tree.txt" 2>&1
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null

tab=$'\t'
window_seen="$(atspi window)"
check "the window is a frame named 'Torvane' (got '${window_seen/$tab/ }')" \
    test "$window_seen" == "frame${tab}Torvane"

# --- Tab, as a screen reader announces it -------------------------------------------------------
# After start the focus is in the domain field; Tab visits the rest and comes back.
readonly unseen_name="初始化解析写入的hosts文本"
stops=(
    "text${tab}域名"
    "text${tab}IP地址"
    "push button${tab}关闭"
    "push button${tab}增加域名"
    "push button${tab}初始化解析"
    "text${tab}${unseen_name}"
    "push button${tab}使用帮助"
    "text${tab}域名"
)
# One client waits for the focus and says where it is: a client a look would cost most where
# processes are slow. What it saw last is in focus_seen.
focus_reaches() { focus_seen=$(atspi wait-focused "${1%%"$tab"*}" "${1#*"$tab"}" "$wait_seconds"); }
for i in "${!stops[@]}"; do
    ((i > 0)) && xdotool key --clearmodifiers Tab
    focus_reaches "${stops[$i]}"
    check "stop $i of Tab is '${stops[$i]/$tab/ }' (got '${focus_seen/$tab/ }')" \
        test "$focus_seen" == "${stops[$i]}"
done

xdotool key --clearmodifiers Tab Tab Tab Tab Tab
focus_reaches "text${tab}${unseen_name}"
description="$(atspi focused | cut -f 3)"
check "the unseen field says that 初始化解析 writes it into the hosts file ('$description')" \
    grep -q '初始化解析.*hosts' <<<"$description"

# A caption names its field by its words, not by its spelling for the eye ("域  名:"), and the
# field has no name of its own that a screen reader would read a second time.
check "the domain field is labelled by its caption, named '域名'" test "$(atspi labels 域名)" == 域名
check "the address field is labelled by its caption, named 'IP地址'" \
    test "$(atspi labels IP地址)" == IP地址
xdotool key --clearmodifiers Tab Tab
focus_reaches "text${tab}域名"
own_name="$(atspi focused | cut -f 4)"
check "the domain field has no name of its own (got '$own_name')" test -z "$own_name"
# The window's words are Chinese in any session: the program's locale says so (AT-SPI's
# GetLocale). Qt's bridge has no locale of an object's own.
locales="$(atspi locale)"
check "the program's locale is zh_CN (got '${locales/$tab/ | }')" test "${locales%%"$tab"*}" == zh_CN

# --- The site link ------------------------------------------------------------------------------
link_actions="$(atspi actions link 站长常用工具)"
check "站长常用工具 is a link whose one action is Press (got '$link_actions')" \
    test "$link_actions" == Press
atspi act link 站长常用工具 Press
record_has_url() { grep -qxF "$expected_site_url" "$record" 2>/dev/null; }
wait_for record_has_url
check "pressing the link runs xdg-open with $expected_site_url (got '$(cat "$record" 2>/dev/null)')" \
    record_has_url

# --- A message box ------------------------------------------------------------------------------
# Typed as a user does, into the fields that Tab reaches; the button pressed through its action.
xdotool type --delay 30 abc.test
xdotool key --clearmodifiers Tab
focus_reaches "text${tab}IP地址"
xdotool type --delay 30 127.0.0.1
alert="$(atspi act-and-await-alert "push button" 增加域名 Press "$wait_seconds")"
alert_says() { [[ "$(head -n 1 <<<"$alert")" == Velquist ]] && grep -qxF "$1" <<<"$alert"; }
check "pressing 增加域名 activates an alert named 'Velquist' that says 增加域名成功! (got '${alert//$'\n'/|}')" \
    alert_says '增加域名成功!'
check "the add reached the hosts file" grep -qF $'127.0.0.1\tabc.test' "$hosts"
screenshot "$tmp/atspi-e2e.png"

xdotool key --clearmodifiers Return
no_alert() { ! atspi tree | grep -q '^  alert'; }
check "Return dismisses the box" wait_for no_alert

# --- Every question of a field's text -----------------------------------------------------------
# At, before and after the start, the middle, the end and past the end of each field holding
# each text, for each boundary that AT-SPI has (character, word and sentence starts and ends,
# line starts and ends): each answered within the bound. A program that does not answer one
# answers nothing more, so the table ends at the first.
readonly answer_seconds=5
texts=("abc.test" "例子.测试" "bad domain" "")
for field in 域名 IP地址; do
    for text in "${texts[@]}"; do
        "$python" "$client" text-questions "$app_pid" "$field" "$text" "$answer_seconds" \
            >"$tmp/answers.txt" 2>&1
        status=$?
        printf '%s holding "%s":\n' "$field" "$text" >>"$tmp/text-questions.txt"
        cat "$tmp/answers.txt" >>"$tmp/text-questions.txt"
        answered="$(grep -c $'\t' "$tmp/answers.txt") answered"
        ((status == 0)) || answered+=", then: $(tail -n 1 "$tmp/answers.txt")"
        check "$field holding '$text': each question of its text answered within ${answer_seconds}s ($answered)" \
            test "$status" == 0
        ((status == 0)) || break 2
    done
done

# And the window goes on: it answers, and Tab moves the focus on from the field.
window_answers() { [[ "$(timeout "$answer_seconds" "$python" "$client" window "$app_pid")" == "frame${tab}Torvane" ]]; }
check "the window still answers over AT-SPI" window_answers
if window_answers; then
    from="$(atspi focused | cut -f 1,2)"
    to=
    for i in "${!stops[@]}"; do
        [[ "${stops[$i]}" == "$from" ]] && to="${stops[$((i + 1))]}" && break
    done
    xdotool key --clearmodifiers Tab
    focus_reaches "$to"
    check "Tab still moves the focus on, from '${from/$tab/ }' to '${to/$tab/ }' (got '${focus_seen/$tab/ }')" \
        test "$focus_seen" == "$to"
fi

((failures == 0))
