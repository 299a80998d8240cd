#!/usr/bin/env bash
# The package as `apt-get install --no-install-recommends` leaves it: in a private mount
# namespace (the overlays of polkit_e2e.sh, so the machine's own packages stay), the packages
# that torvane recommends are removed, and every font with Chinese glyphs but the ones that
# its Depends names; apt then installs the .deb without recommends.
# The installed window still maps in a Chinese Wayland session's environment (X11 through its
# X server, as Qt's own X11 platform is part of libqt6gui6), at its fixed size, and draws its
# labels with the font that Depends brought.
#
# Usage: package_minimal_e2e.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# Needs root. Where it cannot run it exits 77 (skipped), or fails when CI is set.
# TORVANE_E2E_KEEP=1 keeps the scratch folder (logs, the screenshot) also when the test passes.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=polkit_e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/polkit_e2e.sh" || exit 1
set -u

if [[ "${TORVANE_POLKIT_E2E_INSIDE:-}" != 1 ]]; then
    polkit_run_isolated package_minimal_e2e "${BASH_SOURCE[0]}" "${1:-}" \
        apt-get dpkg-deb fc-list Xvfb xdotool xwininfo import
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
readonly deb="$1"
readonly scratch="$2"
readonly wait_seconds=20

cleanup() {
    stop_started_processes
    if ((failures > 0)) || [[ "${TORVANE_E2E_KEEP:-}" == 1 ]]; then
        say "  apt: $scratch/apt.log; the program: $scratch/torvane.log; screenshot:" \
            "$scratch/minimal.png"
    fi
    ((failures > 0)) && exit 1
}
trap cleanup EXIT
trap 'exit 1' INT TERM

polkit_isolate_system "$scratch" || give_up "isolating /etc, /usr, /var and /run/dbus"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# The package names of a control field, without versions and with each alternative.
field_packages() { dpkg-deb -f "$deb" "$1" | tr ',|' '\n\n' | awk '{ print $1 }' | sed '/^$/d'; }

# --- A system without what torvane recommends --------------------------------------------------
for recommended in $(field_packages Recommends); do
    if installed "$recommended"; then
        dpkg --purge "$recommended" >>"$scratch/apt.log" 2>&1 ||
            give_up "removing $recommended (see apt.log)"
    fi
done
pass "none of torvane's Recommends is installed: $(field_packages Recommends | tr '\n' ' ')"

# The fonts alternative of Depends, and every other package that has a font with Chinese glyphs.
fonts_alternative=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -E 'fonts-' | tr '|' '\n' |
    awk '{ print $1 }')
chinese_font_packages() {
    fc-list :lang=zh-cn file | sed 's/: *$//' | xargs -r -d '\n' dpkg -S 2>/dev/null |
        cut -d: -f1 | tr ',' '\n' | awk '{ print $1 }' | sort -u
}
for package in $(chinese_font_packages); do
    if ! grep -qxF "$package" <<<"$fonts_alternative"; then
        dpkg --purge "$package" >>"$scratch/apt.log" 2>&1 || give_up "removing $package (see apt.log)"
    fi
done
fc-cache -f >/dev/null 2>&1

# --- apt installs the package without recommends ----------------------------------------------
if DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "$deb" >>"$scratch/apt.log" 2>&1; then
    pass "apt-get install --no-install-recommends installs $deb"
else
    cat "$scratch/apt.log"
    give_up "apt-get install --no-install-recommends installs $deb"
fi
for recommended in $(field_packages Recommends); do
    check "$recommended is still not installed" eval '! installed "$recommended"'
done
remaining=$(chinese_font_packages | tr '\n' ' ')
check "the fonts with Chinese glyphs are those that Depends names ($remaining)" \
    test -n "$remaining" -a -z "$(chinese_font_packages | grep -vxF "$fonts_alternative")"

# --- The window, in a Chinese Wayland session's environment -------------------------------------
start_xvfb "$scratch"
mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"
env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" DISPLAY="$DISPLAY" \
    XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 LANG=zh_CN.UTF-8 /usr/bin/torvane \
    >"$scratch/torvane.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")
window=$(find_visible_window '^Torvane$')
[[ -n "$window" ]] || give_up "the window maps (see torvane.log)"
wait_for window_viewable "$window" || give_up "the window becomes viewable"
pass "the installed window maps"
check "its client area is 499x125 (got $(client_size "$window"))" \
    test "$(client_size "$window")" == 499x125
# FreeType maps the font files that it draws with.
font_files=$(grep -oE '/usr/share/fonts/[^ ]+' "/proc/$app_pid/maps" | sort -u)
font_packages=$(xargs -r dpkg -S <<<"$font_files" 2>/dev/null | cut -d: -f1 | sort -u)
check "it draws with a font that Depends brought (${font_files//$'\n'/ })" \
    grep -qxF -f <(echo "$fonts_alternative") <<<"$font_packages"
check "Qt's translations are not there, and the window does without" \
    eval '! grep -q qtbase_ "/proc/$app_pid/maps"'
sleep 0.5 # the first paint
screenshot "$scratch/minimal.png"

((failures == 0))
