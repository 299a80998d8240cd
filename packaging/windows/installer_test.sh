#!/usr/bin/env bash
# Tries the Windows installer in a fresh Wine prefix: on Windows 7 it refuses to install; on
# Windows 10 a silent install (/S) puts the same files as the zip (the third-party notices
# among them) into C:\Program Files\Torvane, with an uninstaller, a Start-menu entry "Torvane"
# that starts that torvane.exe and an uninstall entry that gives the installed size; a silent
# uninstall takes the files, the entry and the vendor's registry key away again.
#
# Started as root, Wine runs as the unprivileged user nobody (65534).
# Usage: installer_test.sh path/to/torvane-<version>-win64.exe path/to/torvane-<version>-win64.zip
# Exit status: 0 passed, 1 failed, 77 cannot run here (a tool missing; 1 when CI is set).

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

readonly wait_seconds=30
readonly test_uid=65534
readonly test_gid=65534

E2E_PREFIX="installer_test: "

installer="${1:-}"
zip="${2:-}"
if [[ ! -f "$installer" || ! -f "$zip" ]]; then
    say "FAIL: usage: $0 path/to/torvane-<version>-win64.exe path/to/torvane-<version>-win64.zip"
    exit 1
fi
installer="$(realpath "$installer")"
zip="$(realpath "$zip")"
for tool in wine wineboot wineserver cmake timeout; do
    command -v "$tool" >/dev/null || cannot_run "'$tool' is not installed"
done

tmp="$(mktemp -d -t torvane-installer-test.XXXXXX)"
chmod 755 "$tmp"
home="$tmp/home"
wineprefix="$home/wine"
install_dir="$wineprefix/drive_c/Program Files/Torvane"
wine_started=0
# Every Wine process starts in an empty folder of the test's own.
set_run_as "$test_uid" "$test_gid" "$tmp/cwd"

# No display: a silent install shows no window.
as_test_user() {
    "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER=installertest \
        LANG=C.UTF-8 WINEPREFIX="$wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
        WINEDEBUG=-all "$@"
}

cleanup() {
    local status=$?
    ((failures > 0)) && status=1
    ((wine_started)) && stop_wine as_test_user
    [[ "${TORVANE_E2E_KEEP:-}" == 1 ]] || rm -rf "$tmp"
    ((status != 0)) && say "$failures failed checks"
    say "took $SECONDS s"
    if ((status == 0)); then say "PASS"; else say "FAIL"; fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The files of the zip, relative to its one folder, in lower case as Windows compares them.
mkdir -p "$tmp/zip" "$home" "$tmp/cwd"
(cd "$tmp/zip" && cmake -E tar xf "$zip") || give_up "the zip unpacks"
zip_root="$(dirname "$(find "$tmp/zip" -iname torvane.exe | head -n 1)")"
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | tr '[:upper:]' '[:lower:]' | sort); }
files_in "$zip_root" >"$tmp/zip-files"
cp "$installer" "$tmp/setup.exe"
chmod -R a+rX "$tmp"
[[ "$(id -u)" == 0 ]] && chown "$test_uid:$test_gid" "$home"

wine_started=1
as_test_user timeout 180 wineboot -i >"$tmp/wineboot.log" 2>&1
[[ -d "$wineprefix/drive_c" ]] || give_up "wineboot -i makes a Wine prefix"

# The registry of the prefix, through Wine's reg.exe.
readonly uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torvane'
readonly vendor_key='HKLM\Software\Velquist'
key_exists() { as_test_user wine reg query "$1" >/dev/null 2>&1; }
key_gone() { ! key_exists "$1"; }
reg_value() {
    as_test_user wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { print $3 }'
}

# --- Windows 7: refused --------------------------------------------------------------------------
as_test_user timeout 60 winecfg -v win7 >/dev/null 2>&1
as_test_user timeout 120 wine "$tmp/setup.exe" /S >"$tmp/install-win7.log" 2>&1
status=$?
check "on Windows 7 the silent install refuses, with a status other than 0 (got $status)" \
    test "$status" != 0
check "on Windows 7 nothing is installed" test ! -e "$install_dir"
as_test_user timeout 60 winecfg -v win10 >/dev/null 2>&1

# --- Install ------------------------------------------------------------------------------------
as_test_user timeout 120 wine "$tmp/setup.exe" /S >"$tmp/install.log" 2>&1
status=$?
check "on Windows 10 the silent install ends with status 0 (got $status)" test "$status" == 0
[[ -d "$install_dir" ]] || give_up "the installer makes C:\\Program Files\\Torvane"
check "the third-party notices are installed beside torvane.exe" \
    test -f "$install_dir/THIRD-PARTY-NOTICES.txt"
check "the install records its folder under HKLM\\Software\\Velquist\\Torvane" \
    key_exists "$vendor_key\\Torvane"

{
    cat "$tmp/zip-files"
    echo uninstall.exe
} | sort >"$tmp/expected-files"
files_in "$install_dir" >"$tmp/installed-files"
differing="$(comm -3 "$tmp/expected-files" "$tmp/installed-files" | tr -d '\t' | tr '\n' ' ')"
check "C:\\Program Files\\Torvane holds the zip's files and Uninstall.exe (${differing:-same})" \
    cmp -s "$tmp/expected-files" "$tmp/installed-files"
not_as_zip() {
    local file
    while read -r file; do
        cmp -s "$zip_root/$file" "$install_dir/$file" || printf '%s ' "${file#./}"
    done < <(cd "$zip_root" && find . -type f)
}
differing="$(not_as_zip)"
check "every installed file has the zip's bytes (differing: ${differing:-none})" \
    test -z "$differing"

# The Start menu of all users or of the one user, as the installer decides for an administrator.
mapfile -t links < <(find "$wineprefix/drive_c" -ipath '*/start menu/programs/torvane/torvane.lnk')
check "a Start-menu entry Torvane\\Torvane.lnk is made (found ${#links[@]})" \
    test "${#links[@]}" == 1
# A shell link keeps its target's path as text, in the ANSI or the UTF-16 form.
readonly target_pattern='Torvane\\\.\?\\\?torvane\.exe'
link_targets_exe() {
    LC_ALL=C grep -aqi "$target_pattern" "${links[0]}" ||
        iconv -f UTF-16LE -t UTF-8 "${links[0]}" 2>/dev/null | LC_ALL=C grep -aqi "$target_pattern"
}
if ((${#links[@]} == 1)); then
    check "the entry starts C:\\Program Files\\Torvane\\torvane.exe" link_targets_exe
fi

# NSIS counts whole KiB per file; du rounds up to whole blocks of 1 KiB.
size_hex="$(reg_value "$uninstall_key" EstimatedSize)"
installed_kib="$(du -sk --apparent-size "$install_dir" | cut -f1)"
size_is_close() {
    [[ "$size_hex" == 0x* ]] || return 1
    local size=$((size_hex)) slack=$((installed_kib / 50 + 64))
    ((size > installed_kib - slack && size < installed_kib + slack))
}
sizes="got ${size_hex:-none}, the folder holds $installed_kib KiB"
check "the uninstall entry gives EstimatedSize in KiB ($sizes)" size_is_close

# --- Uninstall ----------------------------------------------------------------------------------
# The uninstaller copies itself away and returns at once; the copy removes the files.
as_test_user timeout 120 wine "C:\\Program Files\\Torvane\\Uninstall.exe" /S \
    >"$tmp/uninstall.log" 2>&1
program_gone() { [[ ! -e "$install_dir/torvane.exe" ]]; }
wait_for program_gone
check "the silent uninstall removes torvane.exe" program_gone
links_gone() { [[ -z "$(find "$wineprefix/drive_c" -ipath '*/start menu/programs/torvane*')" ]]; }
wait_for links_gone
check "the silent uninstall removes the Start-menu entry" links_gone
wait_for key_gone "$uninstall_key"
check "the silent uninstall removes the uninstall entry" key_gone "$uninstall_key"
wait_for key_gone "$vendor_key"
check "the silent uninstall leaves no HKLM\\Software\\Velquist key" key_gone "$vendor_key"

((failures == 0))
