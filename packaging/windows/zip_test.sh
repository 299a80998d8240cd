#!/usr/bin/env bash
# Proves that the Windows zip is self-contained: unpacks it into a temporary folder and starts
# its torvane.exe in a fresh Wine prefix that has nothing else installed, with no WINEPATH and
# no QT_* variables, from an empty working folder, under Xvfb and openbox; the window titled
# "Torvane" must appear, and 关闭 must end the program with status 0. Before that it reads the
# import tables: every DLL that a shipped file imports is shipped or is a DLL of Windows itself
# (one in the fresh prefix's system32), and every shipped DLL outside the plugin folders is
# imported by a shipped file.
#
# Started as root, Wine runs as the unprivileged user nobody (65534), who cannot read the
# build's prefix under /root either.
# Usage: zip_test.sh path/to/torvane-<version>-win64.zip
# Exit status: 0 passed, 1 failed, 77 cannot run here (a tool missing; 1 when CI is set).
# The screenshot and the program's output stay in the scratch folder printed at the end.

set -u

readonly wait_seconds=10
readonly test_uid=65534
readonly test_gid=65534

say() { printf 'zip_test: %s\n' "$*"; }

cannot_run() {
    say "cannot run: $*"
    if [[ -n "${CI:-}" ]]; then
        say "FAIL (CI is set: a test that cannot run fails)"
        exit 1
    fi
    say "SKIP"
    exit 77
}

zip="${1:-}"
if [[ -z "$zip" || ! -f "$zip" ]]; then
    say "FAIL: no zip given ('$zip'); usage: $0 path/to/torvane-<version>-win64.zip"
    exit 1
fi
zip="$(realpath "$zip")"
for tool in wine wineboot wineserver Xvfb openbox xdotool xdpyinfo xwininfo xprop import cmake \
    timeout x86_64-w64-mingw32-objdump; do
    command -v "$tool" >/dev/null || cannot_run "'$tool' is not installed"
done
run_as=()
if [[ "$(id -u)" == 0 ]]; then
    command -v setpriv >/dev/null || cannot_run "'setpriv' is not installed"
    run_as=(setpriv --reuid="$test_uid" --regid="$test_gid" --clear-groups)
fi

failures=0
tmp="$(mktemp -d -t torvane-zip-test.XXXXXX)"
chmod 755 "$tmp"
home="$tmp/home"
wineprefix="$home/wine"
log="$tmp/torvane.log"
app_pid=
xvfb_pid=
openbox_pid=
wine_started=0

pass() { say "ok: $*"; }
fail() {
    say "FAIL: $*"
    failures=$((failures + 1))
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
wait_for() {
    local tries=$((wait_seconds * 10))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Nothing from this environment reaches Wine but a PATH, a home and the prefix.
as_test_user() {
    "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER=ziptest \
        LANG=C.UTF-8 WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

cleanup() {
    local status=$?
    ((failures > 0)) && status=1
    if ((status != 0)) && [[ -n "${DISPLAY:-}" && ! -e "$tmp/zip-window.png" ]]; then
        timeout 10 import -window root "$tmp/zip-window.png" 2>/dev/null
    fi
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    if ((wine_started)); then
        as_test_user timeout 20 wineserver -k >/dev/null 2>&1
        as_test_user timeout 20 wineserver -w >/dev/null 2>&1
    fi
    [[ -n "$app_pid" ]] && wait "$app_pid" 2>/dev/null
    local pid
    for pid in $openbox_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if ((status != 0)) && [[ -f "$log" ]]; then
        grep -E 'err:module|not found|c0000135' "$log" | head -n 5 | sed 's/^/zip_test:   /'
    fi
    [[ "${TORVANE_E2E_KEEP:-}" == 1 ]] || rm -rf "$home/wine" "$tmp/unpacked"
    ((status != 0)) && say "$failures failed checks"
    say "screenshot: $tmp/zip-window.png; program output: $log; took $SECONDS s"
    if ((status == 0)); then say "PASS"; else say "FAIL"; fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- The zip, unpacked ---------------------------------------------------------------------------
mkdir -p "$tmp/unpacked" "$tmp/cwd" "$home"
(cd "$tmp/unpacked" && cmake -E tar xf "$zip") || give_up "the zip unpacks"
mapfile -t exes < <(find "$tmp/unpacked" -iname torvane.exe)
((${#exes[@]} == 1)) || give_up "the zip holds one torvane.exe (found ${#exes[@]})"
app_dir="$(dirname "${exes[0]}")"
pass "the zip unpacks with torvane.exe in ${app_dir#"$tmp/unpacked/"}/"
chmod -R a+rX "$tmp"
[[ "$(id -u)" == 0 ]] && chown "$test_uid:$test_gid" "$home"

# --- A fresh Wine prefix, nothing installed into it -----------------------------------------------
wine_started=1
as_test_user WINEDEBUG=-all timeout 180 wineboot -i >"$tmp/wineboot.log" 2>&1
system32="$wineprefix/drive_c/windows/system32"
[[ -d "$system32" ]] || give_up "wineboot -i makes a Wine prefix (see $tmp/wineboot.log)"
# Its desktop process has no display; the program must start one that has.
as_test_user timeout 60 wineserver -w >/dev/null 2>&1 || as_test_user timeout 20 wineserver -k
pass "a fresh Wine prefix in $wineprefix"

# --- The import tables ----------------------------------------------------------------------------
lower() { tr '[:upper:]' '[:lower:]'; }
imports_of() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print $3}' | lower; }
mapfile -t shipped < <(find "$app_dir" -type f \( -iname '*.dll' -o -iname '*.exe' \) | sort)
shipped_names="$(for f in "${shipped[@]}"; do basename "$f"; done | lower | sort -u)"
system_names="$(find "$system32" -maxdepth 1 -printf '%f\n' | lower | sort -u)"
imported="$(for f in "${shipped[@]}"; do imports_of "$f"; done | sort -u)"
known="$(sort -u <(echo "$shipped_names") <(echo "$system_names"))"
# api-ms-win-* and ext-ms-* name API sets, which the loader maps onto Windows' own DLLs.
unresolved="$(comm -23 <(echo "$imported") <(echo "$known") | grep -vE '^(api|ext)-ms-' |
    tr '\n' ' ')"
check "every imported DLL is shipped or part of Windows (missing: ${unresolved:-none})" \
    test -z "${unresolved// /}"
top_level_dlls="$(find "$app_dir" -maxdepth 1 -type f -iname '*.dll' -printf '%f\n' | lower |
    sort -u)"
unused="$(comm -23 <(echo "$top_level_dlls") <(echo "$imported") | tr '\n' ' ')"
check "every DLL beside torvane.exe is imported by a shipped file (unused: ${unused:-none})" \
    test -z "${unused// /}"
check "no test library ships (Qt6Test.dll)" test -z "$(grep -x 'qt6test.dll' <<<"$shipped_names")"
check "the windows platform plugin ships as platforms/qwindows.dll" \
    test -f "$app_dir/platforms/qwindows.dll"

# --- X server and window manager ------------------------------------------------------------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -dpi 96 -noreset \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [[ -s "$tmp/display" ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
wait_for display_written
[[ -s "$tmp/display" ]] || give_up "Xvfb starts on a free display (see $tmp/xvfb.log)"
DISPLAY=":$(tr -dc 0-9 <"$tmp/display")"
export DISPLAY
xdpyinfo >/dev/null 2>&1 || give_up "Xvfb answers on $DISPLAY"
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
openbox_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for wm_ready || give_up "openbox manages the display $DISPLAY"

# --- The program, from the unpacked folder --------------------------------------------------------
# From an empty working folder: Windows looks for DLLs in the working folder too.
(cd "$tmp/cwd" && exec "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" \
    USER=ziptest LANG=C.UTF-8 WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
    DISPLAY="$DISPLAY" WINEDEBUG=fixme-all wine "${exes[0]}") >"$log" 2>&1 &
app_pid=$!
process_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# xdotool matches names without regard to case: Qt's own error box is titled "torvane".
visible_window_titled() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] && echo "$id" && return 0
    done
    return 1
}

# Wine's first start in a prefix takes a while; a program that cannot start ends.
window=
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)); do
    window="$(visible_window_titled Torvane)"
    [[ -n "$window" ]] || process_ended && break
    sleep 0.1
done
[[ -n "$window" ]] || \
    give_up "the window titled 'Torvane' appears (within 60s, while the program runs)"
pass "the window titled 'Torvane' appears"
size="$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')"
check "its client area is 499x125 (got $size)" test "$size" == 499x125
sleep 0.5 # the first paint, for the screenshot
timeout 10 import -window root "$tmp/zip-window.png" 2>/dev/null

# 关闭 sits at (8 + 373 + 40, 8 + 48 + 12) in the client area.
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
timeout 5 xdotool mousemove --sync --window "$window" 421 68 click 1
if wait_for process_ended; then
    wait "$app_pid"
    app_status=$?
    app_pid=
    check "关闭 ends the program with status 0 (got $app_status)" test "$app_status" == 0
else
    fail "关闭 ends the program within ${wait_seconds}s"
fi

((failures == 0))
