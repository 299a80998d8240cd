#!/usr/bin/env bash
# Proves that the Windows zip is self-contained: unpacks it into a temporary folder and starts
# its torvane.exe in a fresh Wine prefix that has nothing else installed, with no WINEPATH and
# no QT_* variables, from an empty working folder, under Xvfb and openbox; the window titled
# "Torvane" must appear, and 关闭 must end the program with status 0. Before that it reads the
# import tables: every DLL that a shipped file imports is shipped or is a DLL of Windows itself
# (one in the fresh prefix's system32), and every shipped DLL outside the plugin folders is
# imported by a shipped file. The command line torvane-hosts.exe must run from it too.
#
# Started as root, Wine runs as the unprivileged user nobody (65534), who cannot read the
# build's prefix under /root either.
# Usage: zip_test.sh path/to/torvane-<version>-win64.zip
# Exit status: 0 passed, 1 failed, 77 cannot run here (a tool missing; 1 when CI is set).
# The screenshot and the program's output stay in the scratch folder printed at the end.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

readonly wait_seconds=10
readonly test_uid=65534
readonly test_gid=65534

E2E_PREFIX="zip_test: "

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

tmp="$(mktemp -d -t torvane-zip-test.XXXXXX)"
chmod 755 "$tmp"
home="$tmp/home"
wineprefix="$home/wine"
log="$tmp/torvane.log"
app_pid=
wine_started=0
# Every Wine process starts in an empty folder: Windows looks for DLLs in the working folder too.
set_run_as "$test_uid" "$test_gid" "$tmp/cwd"

# Nothing from this environment reaches Wine but a PATH, a home and the prefix.
as_test_user() {
    "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER=ziptest \
        LANG=C.UTF-8 WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

cleanup() {
    local status=$?
    ((failures > 0)) && status=1
    if ((status != 0)) && [[ ! -e "$tmp/zip-window.png" ]]; then
        screenshot "$tmp/zip-window.png"
    fi
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    ((wine_started)) && stop_wine as_test_user
    [[ -n "$app_pid" ]] && wait "$app_pid" 2>/dev/null
    stop_started_processes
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
check "Qt's Chinese translation ships as translations/qtbase_zh_CN.qm" \
    test -f "$app_dir/translations/qtbase_zh_CN.qm"

# --- The command line, from the unpacked folder, without a display ------------------------------
cli="$app_dir/torvane-hosts.exe"
check "torvane-hosts.exe ships beside torvane.exe" test -f "$cli"
check "its manifest asks for no elevation (asInvoker)" \
    grep -aq 'requestedExecutionLevel level="asInvoker"' "$cli"
cli_version="$(as_test_user WINEDEBUG=-all timeout 60 wine "$cli" --version 2>&1 | tr -d '\r')"
check "torvane-hosts.exe runs from the zip (--version: $cli_version)" \
    grep -qxE 'torvane-hosts [0-9]+\.[0-9]+\.[0-9]+' <<<"$cli_version"

# --- X server and window manager ------------------------------------------------------------------
start_xvfb "$tmp"
xdpyinfo >/dev/null 2>&1 || give_up "Xvfb answers on $DISPLAY"
start_openbox "$tmp"

# --- The program, from the unpacked folder --------------------------------------------------------
"${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER=ziptest LANG=C.UTF-8 \
    WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="$DISPLAY" \
    WINEDEBUG=fixme-all wine "${exes[0]}" >"$log" 2>&1 &
app_pid=$!

# Wine's first start in a prefix takes a while; a program that cannot start ends.
window="$(wait_for_window_titled Torvane 60 "$app_pid")" ||
    give_up "the window titled 'Torvane' appears (within 60s, while the program runs)"
pass "the window titled 'Torvane' appears"
size="$(client_size "$window")"
check "its client area is 499x125 (got $size)" test "$size" == 499x125
sleep 0.5 # the first paint, for the screenshot
screenshot "$tmp/zip-window.png"

# 关闭 sits at (8 + 373 + 40, 8 + 48 + 12) in the client area.
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
timeout 5 xdotool mousemove --sync --window "$window" 421 68 click 1
if wait_for process_ended "$app_pid"; then
    wait "$app_pid"
    app_status=$?
    app_pid=
    check "关闭 ends the program with status 0 (got $app_status)" test "$app_status" == 0
else
    fail "关闭 ends the program within ${wait_seconds}s"
fi

((failures == 0))
