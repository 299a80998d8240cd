#!/usr/bin/env bash
# Checks the Debian package the way Debian and the desktops read it: lintian (no errors), the
# desktop entry with desktop-file-validate, the AppStream metadata with appstreamcli, the
# polkit action against polkit's DTD and for the writer's path, the control fields, and the
# files with their owners and modes.
#
# Usage: package_checks.sh FOLDER   (FOLDER holds the torvane_*.deb that scripts/package made)
# A missing tool makes it exit 77 (skipped), or fail when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

folder="${1:-}"
debs=("$folder"/torvane_*.deb)
[[ -f "${debs[0]}" ]] || { say "FAIL: no torvane_*.deb in '$folder'"; exit 1; }
((${#debs[@]} == 1)) || { say "FAIL: more than one torvane_*.deb in '$folder'"; exit 1; }
deb="${debs[0]}"
for tool in dpkg-deb lintian desktop-file-validate appstreamcli xmllint; do
    command -v "$tool" >/dev/null ||
        cannot_run "'$tool' is not installed (scripts/install-deps --test)"
done
polkit_dtd=/usr/share/polkit-1/policyconfig-1.dtd
[[ -f "$polkit_dtd" ]] || cannot_run "$polkit_dtd is missing (package polkitd)"

tmp="$(mktemp -d -t torvane-package.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root" || { say "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
say "checking $deb"

# lintian warns about running as root, which the tests do; its verdict is its exit status.
say "--- lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges'
check "lintian finds no error" test "${PIPESTATUS[0]}" -eq 0

say "--- desktop-file-validate"
check "the desktop entry is valid" \
    desktop-file-validate "$tmp/root/usr/share/applications/torvane.desktop"

say "--- appstreamcli validate"
check "the AppStream metadata is valid" appstreamcli validate --no-net \
    "$tmp/root/usr/share/metainfo/example.velquist.torvane.metainfo.xml"

say "--- polkit action"
policy="$tmp/root/usr/share/polkit-1/actions/example.velquist.torvane.policy"
check "the polkit action follows polkit's DTD" xmllint --noout --dtdvalid "$polkit_dtd" "$policy"
action='//action[@id="example.velquist.torvane.write-hosts"]'
exec_path=$(xmllint --xpath \
    "string($action/annotate[@key='org.freedesktop.policykit.exec.path'])" "$policy")
check "the action names the installed writer ($exec_path)" \
    test "$exec_path" = /usr/libexec/torvane/torvane-hosts-write
check "the writer is where the action says" test -f "$tmp/root$exec_path"

say "--- control fields"
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
for needed in pkexec polkitd libc6 libpcre2-16-0 libqt6widgets6; do
    check "Depends names $needed" grep -qE "(^|, )$needed( |,|$)" <<<"$depends"
done
check "the package is torvane" test "$(dpkg-deb -f "$deb" Package)" = torvane

say "--- files"
# Mode, owner and path of every file, as dpkg will install them.
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')
expect_file() {
    check "$3 is in the package as $1 $2" grep -qxF -e "$1 $2 ./$3" <<<"$listing"
}
expect_file -rwxr-xr-x root/root usr/bin/torvane
# Not setuid: only pkexec, after polkit said yes, makes it root.
expect_file -rwxr-xr-x root/root usr/libexec/torvane/torvane-hosts-write
expect_file -rw-r--r-- root/root usr/share/polkit-1/actions/example.velquist.torvane.policy
expect_file -rw-r--r-- root/root usr/share/applications/torvane.desktop
expect_file -rw-r--r-- root/root usr/share/metainfo/example.velquist.torvane.metainfo.xml
for size in 32 48 64 128 256; do
    expect_file -rw-r--r-- root/root "usr/share/icons/hicolor/${size}x${size}/apps/torvane.png"
done
expect_file -rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/torvane.svg
expect_file -rw-r--r-- root/root usr/share/doc/torvane/copyright
expect_file -rw-r--r-- root/root usr/share/doc/torvane/changelog.Debian.gz
expect_file -rw-r--r-- root/root usr/share/man/man1/torvane.1.gz
check "no file in the package is setuid or setgid" \
    test -z "$(awk 'substr($1, 4, 1) ~ /[sS]/ || substr($1, 7, 1) ~ /[sS]/' <<<"$listing")"

if ((failures == 0)); then
    say "PASS: package_checks"
    exit 0
fi
say "FAIL: package_checks ($failures failed checks)"
exit 1
