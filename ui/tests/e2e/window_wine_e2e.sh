#!/usr/bin/env bash
# End-to-end test of the cross-built torvane.exe under Wine in a real X server.
#
# Runs the program under Xvfb and openbox in a fresh Wine prefix of its own and drives it with
# xdotool: the window, its caption and its fixed size; an add and a reset, which go through the
# literal path C:\WINDOWS\system32\drivers\etc\hosts into the Wine prefix's own hosts file (the
# machine's /etc/hosts is never involved); 使用帮助 and 站长常用工具, which reach ShellExecuteA
# (seen in Wine's +exec trace) and, through winebrowser, a stand-in xdg-open that records the
# address; Return on the focused 使用帮助, which presses it as on Windows; and 关闭.
#
# Started as root, Wine runs as the unprivileged user nobody (65534), since Wine running as
# root ignores the read-only attribute; started as another user, it runs as that user. The
# program, the DLLs and the plugins are copied into the scratch folder for that user to read.
#
# Usage: window_wine_e2e.sh PATH/TO/torvane.exe PREFIX
#   PREFIX: the MinGW prefix that scripts/windows-deps prints (Qt DLLs in bin/, plugins in
#   plugins/). The MinGW runtime DLLs come from the cross-compiler's -print-file-name.
# Exit status: 0 passed, 1 failed, 77 cannot run here (a tool missing; 1 when CI is set).
# The screenshots and logs stay in the scratch folder that the script prints at the end;
# TORVANE_E2E_KEEP=1 keeps the Wine prefix and the copied program too.

# shellcheck source-path=SCRIPTDIR source=../../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/e2e.sh" || exit 1
set -u

readonly help_url="http://www.velquist.example/tool/Host.htm"
readonly site_url="http://www.velquist.example/"
readonly wait_seconds=10
readonly triple=x86_64-w64-mingw32
readonly test_uid=65534
readonly test_gid=65534
readonly dejavu=/usr/share/fonts/truetype/dejavu
readonly wqy=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

E2E_PREFIX="window_wine_e2e: "

exe="${1:-}"
prefix="${2:-}"
if [[ -z "$exe" || ! -f "$exe" ]]; then
    say "FAIL: no torvane.exe given ('$exe'); usage: $0 PATH/TO/torvane.exe PREFIX"
    exit 1
fi
if [[ -z "$prefix" || ! -f "$prefix/bin/Qt6Core.dll" ]]; then
    say "FAIL: '$prefix' is not a MinGW prefix with bin/Qt6Core.dll; usage: $0 EXE PREFIX"
    exit 1
fi
exe="$(realpath "$exe")"
prefix="$(realpath "$prefix")"

for tool in wine wineboot wineserver Xvfb openbox xdotool xdpyinfo xwininfo xprop import \
    convert identify timeout cmp sha256sum "$triple-g++-posix"; do
    command -v "$tool" >/dev/null || cannot_run "'$tool' is not installed"
done
for font in "$dejavu/DejaVuSans.ttf" "$dejavu/DejaVuSans-Bold.ttf" "$wqy"; do
    [[ -f "$font" ]] || cannot_run "font $font is missing (fonts-dejavu-core, fonts-wqy-microhei)"
done
runtime_dlls=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path="$("$triple-g++-posix" -print-file-name="$dll")"
    [[ -f "$path" ]] || cannot_run "the cross-compiler does not know $dll"
    runtime_dlls+=("$path")
done
for file in bin/Qt6Gui.dll bin/Qt6Widgets.dll plugins/platforms/qwindows.dll; do
    [[ -f "$prefix/$file" ]] || { say "FAIL: the prefix has no $file"; exit 1; }
done

# ---------------------------------------------------------------------------------------------
tmp="$(mktemp -d -t torvane-wine-e2e.XXXXXX)"
chmod 755 "$tmp"
home="$tmp/home"
wineprefix="$home/wine"
etc_dir="$wineprefix/drive_c/windows/system32/drivers/etc"
hosts="$etc_dir/hosts"
record="$home/xdg-open.record"
log="$tmp/torvane.log"
app_pid=
wine_started=0
set_run_as "$test_uid" "$test_gid" "$home"

winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

# The test user with its own home and Wine prefix, and nothing else from this environment.
as_test_user() {
    "${run_as[@]}" env -i PATH="$tmp/bin:$PATH" HOME="$home" USER=e2e LANG=C.UTF-8 \
        WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

hosts_names_in_etc() { find /etc -maxdepth 1 -iname '*hosts*' | sort; }
machine_hosts_before="$(sha256sum /etc/hosts 2>/dev/null)"
etc_hosts_names_before="$(hosts_names_in_etc)"

cleanup() {
    local status=$?
    ((failures > 0)) && status=1
    if ((status != 0)) && [[ ! -e "$tmp/4-end.png" ]]; then
        screenshot "$tmp/4-end.png"
    fi
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    ((wine_started)) && stop_wine as_test_user
    [[ -n "$app_pid" ]] && wait "$app_pid" 2>/dev/null
    stop_started_processes
    if [[ "$(sha256sum /etc/hosts 2>/dev/null)" != "$machine_hosts_before" ]]; then
        say "FAIL: the machine's real /etc/hosts changed during the test"
        status=1
    elif [[ "$(hosts_names_in_etc)" != "$etc_hosts_names_before" ]]; then
        say "FAIL: files appeared beside the machine's real /etc/hosts"
        status=1
    fi
    # A Wine prefix takes some 700 MB: only the hosts folder of it is kept.
    if [[ "${TORVANE_E2E_KEEP:-}" != 1 ]]; then
        [[ -d "$etc_dir" ]] && cp -r "$etc_dir" "$tmp/prefix-etc" 2>/dev/null
        rm -rf "$home/wine" "$tmp/qt" "$tmp/app"
    fi
    ((status != 0)) && say "$failures failed checks"
    say "screenshots: $(find "$tmp" -maxdepth 1 -name '*.png' | sort | tr '\n' ' ')"
    say "program output with Wine's +exec trace: $log; scratch folder: $tmp"
    say "took $SECONDS s"
    if ((status == 0)); then say "PASS"; else say "FAIL"; fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- The program and what it loads, readable by the test user --------------------------------
# torvane.exe alone in its folder: the DLLs come through WINEPATH and the plugins through
# QT_PLUGIN_PATH, as from the prefix (the zip test checks the folder that ships them beside it).
mkdir -p "$tmp/app" "$tmp/qt/bin" "$tmp/qt/plugins/platforms" "$tmp/bin" "$home"
cp "$exe" "$tmp/app/torvane.exe"
cp "$prefix"/bin/Qt6{Core,Gui,Widgets}.dll "${runtime_dlls[@]}" "$tmp/qt/bin/"
cp "$prefix/plugins/platforms/qwindows.dll" "$tmp/qt/plugins/platforms/"
if [[ -d "$prefix/plugins/styles" ]]; then
    cp -r "$prefix/plugins/styles" "$tmp/qt/plugins/"
fi
# Wine hands web addresses to winebrowser, which starts the desktop's xdg-open: this one
# records what it is asked to open.
write_url_recorder "$tmp/bin/xdg-open" "$record"
chmod -R a+rX "$tmp"
[[ "$(id -u)" == 0 ]] && chown "$test_uid:$test_gid" "$home"

# --- A fresh Wine prefix ------------------------------------------------------------------------
# Without a display, so that no window of wineboot's shows; mscoree and mshtml are left out so
# that Wine does not offer to install Mono or Gecko.
wine_started=1
as_test_user WINEDEBUG=-all timeout 180 wineboot -i >"$tmp/wineboot.log" 2>&1
[[ -f "$hosts" ]] || give_up "wineboot -i makes a Wine prefix with a hosts file (see wineboot.log)"
pass "a fresh Wine prefix in $wineprefix"

# A fresh prefix has no Tahoma, Wine's dialog font, and Latin text falls back to a serif face:
# DejaVu Sans stands in for it (the registry below), and WenQuanYi Micro Hei gives the Chinese
# labels their glyphs. Wine finds both among the machine's fonts; copied into the prefix's
# Fonts folder, Qt 6.8's DirectWrite font engine draws no Chinese from them under Wine.
printf '# e2e starting content\r\n10.1.2.3\toriginal-entry.test\r\n' >"$hosts"
[[ "$(id -u)" == 0 ]] && chown "$test_uid:$test_gid" "$hosts"
cp "$hosts" "$tmp/hosts.original"
ls -A "$etc_dir" >"$tmp/etc-names.before"

cat >"$home/e2e.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Tahoma"="DejaVu Sans"
"MS Shell Dlg"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"

[HKEY_CURRENT_USER\Software\Wine\WineBrowser]
"Browsers"="xdg-open"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
as_test_user WINEDEBUG=-all timeout 60 wine regedit /S "$(winepath_of "$home/e2e.reg")" \
    >"$tmp/regedit.log" 2>&1 || give_up "the Wine prefix takes the font and browser settings"
# Wine's desktop process started without a display; the program must start a new one that has
# it, so this wineserver and its processes go first.
as_test_user timeout 60 wineserver -w >/dev/null 2>&1 || as_test_user timeout 20 wineserver -k

# --- X server and window manager -----------------------------------------------------------------
start_xvfb "$tmp"
xdpyinfo >/dev/null 2>&1 || give_up "Xvfb answers on $DISPLAY"
pass "Xvfb runs on display $DISPLAY"

start_openbox "$tmp"
pass "openbox manages the display"

# --- The program ----------------------------------------------------------------------------------
# Wine hands WINE<NAME> to the program as <NAME>; +exec traces ShellExecuteA's arguments, and
# Wine's DnsFlushResolverCache, a stub, says that it was called on the fixme channel of dnsapi.
as_test_user DISPLAY="$DISPLAY" WINEDEBUG=fixme-all,fixme+dnsapi,+exec \
    WINEPATH="$(winepath_of "$tmp/qt/bin")" \
    WINEQT_PLUGIN_PATH="$(winepath_of "$tmp/qt/plugins")" WINEQT_QPA_PLATFORM=windows \
    wine "$tmp/app/torvane.exe" >"$log" 2>&1 &
app_pid=$!

# Wine's first start in a prefix takes a while; a program that cannot start ends.
window="$(wait_for_window_titled Torvane 60 "$app_pid")" ||
    give_up "a visible window titled 'Torvane' appears (within 60s, while the program runs)"
wait_for window_viewable "$window" || give_up "the Torvane window becomes viewable"
pass "a window with the caption exactly 'Torvane' appears"
# Input goes where the keyboard focus is: the window has it before anything is typed.
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
wait_for window_focused "$window" || give_up "the Torvane window takes the keyboard focus"

size="$(client_size "$window")"
check "the client area is 499x125 (got $size)" test "$size" == 499x125

# Wine makes these from the window's styles: without WS_THICKFRAME the minimum and maximum size
# are the size, and the Motif functions offer no resizing.
hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
fixed_size_hints() {
    grep -q 'minimum size: 499 by 125' <<<"$hints" && grep -q 'maximum size: 499 by 125' <<<"$hints"
}
check "WM_NORMAL_HINTS fix the size: minimum = maximum = 499x125" fixed_size_hints
# _MOTIF_WM_HINTS: flags, functions, decorations, ...; functions RESIZE 0x2, MINIMIZE 0x8,
# MAXIMIZE 0x10, CLOSE 0x20.
motif_functions_of() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p'; }
move_and_close_only() {
    [[ -n "$1" ]] || return 1
    local f=$(($1))
    ((!(f & 0x2) && !(f & 0x8) && !(f & 0x10) && (f & 0x20)))
}
functions="$(motif_functions_of "$window")"
check "the window may be moved and closed, not resized, minimised or maximised (Motif $functions)" \
    move_and_close_only "$functions"

# --- What the window shows --------------------------------------------------------------------
screenshot "$tmp/1-window.png"
timeout 10 import -window "$window" "$tmp/window.png" 2>/dev/null
colours="$(identify -format '%k' "$tmp/window.png" 2>/dev/null)"
check "the window's capture is not blank (${colours:-no} colours)" test "${colours:-0}" -gt 16
# The label 域  名: lies at (24, 28), 42 x 12, on the light face of the frame: dark pixels
# there are its text.
darkest() {
    convert "$tmp/window.png" -crop "$1" +repage -colorspace gray -format '%[fx:minima]' info: \
        2>/dev/null
}
label_ink="$(darkest 42x12+24+28)"
check "the label 域  名: is drawn (darkest grey there: ${label_ink:-none})" \
    awk -v v="${label_ink:-1}" 'BEGIN { exit !(v < 0.4) }'

# Positions inside the client area: the frame around the controls sits at (8, 8), the controls
# inside it (the click_* of testsupport/e2e.sh). Every click goes to another spot than the one
# before, since mousemove --sync waits for a motion.
frame_x=8
frame_y=8
click_at() {
    timeout 5 xdotool mousemove --sync --window "$window" $((frame_x + $1)) $((frame_y + $2)) \
        click 1
}

file_changed_from() { ! cmp -s "$hosts" "$1"; }

# --- Add a mapping ------------------------------------------------------------------------------
type_mapping abc.test 127.0.0.1
click_add_button

box="$(find_visible_window '^Velquist$' "$wait_seconds")"
check "a message box titled 'Velquist' appears after clicking 增加域名" test -n "$box"

{
    cat "$tmp/hosts.original"
    printf '127.0.0.1\tabc.test\r\n'
} >"$tmp/hosts.expected-add"
check "the prefix's hosts file is the old content plus '127.0.0.1<TAB>abc.test<CR><LF>'" \
    cmp -s "$hosts" "$tmp/hosts.expected-add"
resolver_flushes() { grep -c 'fixme:dnsapi:DnsFlushResolverCache' "$log"; }
check "the add flushes the DNS resolver cache once (flushes: $(resolver_flushes))" \
    test "$(resolver_flushes)" == 1
screenshot "$tmp/2-added.png"

if [[ -n "$box" ]]; then
    functions="$(motif_functions_of "$box")"
    check "the box may be moved and closed, not resized (Motif functions $functions)" \
        move_and_close_only "$functions"
    timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers Return
    check "Return dismisses the message box" wait_for no_visible_window '^Velquist$'
fi

# --- Reset the hosts file -----------------------------------------------------------------------
cp "$hosts" "$tmp/hosts.before-reset"
click_reset_button
wait_for file_changed_from "$tmp/hosts.before-reset"

no_old_content() { ! grep -q -e 'original-entry' -e 'e2e starting' -e 'abc.test' "$hosts"; }
check "after 初始化解析 the file has the stock layout (17 '#' lines, empty, loopback, empty; CR LF)" \
    stock_hosts_layout "$hosts"
check "after 初始化解析 the file ends with '127.0.0.1       localhost<CR><LF><CR><LF>'" \
    ends_with_stock_loopback "$hosts"
check "after 初始化解析 none of the old content is left" no_old_content
check "the reset flushes the DNS resolver cache too (flushes: $(resolver_flushes))" \
    test "$(resolver_flushes)" == 2
box_appears() { ! no_visible_window '^Velquist$'; }
# A box would show right after the write.
poll_seconds=1 wait_for box_appears
check "no message box follows the reset" no_visible_window '^Velquist$'
ls -A "$etc_dir" >"$tmp/etc-names.after"
{
    cat "$tmp/etc-names.before"
    echo hosts.torvane-before-reset
    echo hosts.torvane-history
} | sort >"$tmp/etc-names.expected"
check "the reset leaves only its copy and the history beside the hosts file ($(tr '\n' ' ' <"$tmp/etc-names.after"))" \
    cmp -s "$tmp/etc-names.expected" <(sort "$tmp/etc-names.after")
# Each record is a frame of netstrings that starts with "change" (core/change_record.h).
history_holds_add_and_reset() {
    local log="$etc_dir/hosts.torvane-history/log"
    [[ "$(grep -c '6:change,' "$log")" == 2 ]] && grep -q '3:add,' "$log" && grep -q '5:reset,' "$log"
}
check "the history beside it holds the add and the reset" history_holds_add_and_reset
check "the copy is the file that the reset replaced, byte for byte" \
    cmp -s "$etc_dir/hosts.torvane-before-reset" "$tmp/hosts.before-reset"

# --- 使用帮助 and the site link ------------------------------------------------------------------
# Wine's +exec trace prints ShellExecuteA's arguments: owner window, verb, file, parameters,
# folder, show command (0 is SW_HIDE).
shell_execute_calls() {
    grep -F ':trace:exec:ShellExecuteA ' "$log" | grep -F ",\"open\",\"$1\",(null),(null),0" |
        grep -E ',0$' | grep -cvE 'ShellExecuteA 0+,'
}
record_is() { [[ "$(cat "$record" 2>/dev/null)" == "$1" ]]; }

cp "$hosts" "$tmp/hosts.before-links"
click_help_button
wait_for record_is "$help_url"
check "使用帮助 has xdg-open open $help_url (got '$(cat "$record" 2>/dev/null)')" \
    record_is "$help_url"
check "使用帮助 calls ShellExecuteA(owner, \"open\", \"$help_url\", NULL, NULL, SW_HIDE) once" \
    test "$(shell_execute_calls "$help_url")" == 1

click_site_link
both="$(printf '%s\n%s' "$help_url" "$site_url")"
wait_for record_is "$both"
check "站长常用工具 has xdg-open open $site_url (got '$(tail -n +2 "$record" 2>/dev/null)')" \
    record_is "$both"
check "站长常用工具 calls ShellExecuteA(owner, \"open\", \"$site_url\", NULL, NULL, SW_HIDE) once" \
    test "$(shell_execute_calls "$site_url")" == 1

# The click left the focus on 使用帮助 (the link takes none): Return presses it again.
wait_for window_focused "$window" || fail "the window has the keyboard focus before Return"
xdotool key --clearmodifiers Return
help_again="$(printf '%s\n%s\n%s' "$help_url" "$site_url" "$help_url")"
wait_for record_is "$help_again"
check "Return on the focused 使用帮助 has xdg-open open $help_url again (got '$(tail -n +3 "$record" 2>/dev/null)')" \
    record_is "$help_again"
check "Return on it calls ShellExecuteA(owner, \"open\", \"$help_url\", NULL, NULL, SW_HIDE) again" \
    test "$(shell_execute_calls "$help_url")" == 2
check "the help, the link and Return leave the hosts file alone" \
    cmp -s "$hosts" "$tmp/hosts.before-links"

# --- The size is fixed --------------------------------------------------------------------------
# The window manager answers the request with the size hints; the poll gives it time to apply
# a change, should it make one.
timeout 5 xdotool windowsize "$window" 700 300 2>/dev/null
size_changed() { [[ "$(client_size "$window")" != 499x125 ]]; }
poll_seconds=2 wait_for size_changed
size="$(client_size "$window")"
check "asking for 700x300 leaves the window at 499x125 (got $size)" test "$size" == 499x125

# --- Close ----------------------------------------------------------------------------------------
screenshot "$tmp/3-before-close.png"
click_close_button
check_ends_with_status_0 "$app_pid" "clicking 关闭 ends the program" && app_pid=
# Once the program has ended, nothing more can come: the click and Return pressed 使用帮助 once
# each.
check "xdg-open opened the help twice and the link once (got '$(paste -sd '|' "$record")')" \
    record_is "$help_again"
check "ShellExecuteA was called for the help twice (got $(shell_execute_calls "$help_url"))" \
    test "$(shell_execute_calls "$help_url")" == 2

((failures == 0))
