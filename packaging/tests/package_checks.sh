#!/usr/bin/env bash
# Checks the Debian package the way Debian and the desktops read it: lintian (no errors, and
# none of the hints that the package was built to avoid), the desktop entry with
# desktop-file-validate and against the AppStream metadata, the AppStream metadata with
# appstreamcli, the manual pages with man's warnings (each Chinese page with the literals of
# its English one, and found by man under a Chinese locale where the English one is found
# under any other), the polkit action against polkit's DTD and for the writer's path, the
# control fields, the programs' ELF sections, and the files with their owners and modes.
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
for tool in dpkg-deb lintian desktop-file-validate appstreamcli xmllint readelf man groff \
    preconv; do
    command -v "$tool" >/dev/null ||
        cannot_run "'$tool' is not installed (scripts/install-deps --test)"
done
polkit_dtd=/usr/share/polkit-1/policyconfig-1.dtd
[[ -f "$polkit_dtd" ]] || cannot_run "$polkit_dtd is missing (package polkitd)"

not_in() { ! grep -qF -e "$2" "$1"; }
not_line() { ! grep -qxF -e "$2" <<<"$1"; }

tmp="$(mktemp -d -t torvane-package.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root" || { say "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
say "checking $deb"

# lintian warns about running as root, which the tests do; its verdict is its exit status.
step "lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges' |
    tee "$tmp/lintian.txt"
check "lintian finds no error" test "${PIPESTATUS[0]}" -eq 0
# What Debian's own build (dh_strip) and a complete desktop entry avoid.
for tag in binary-has-unneeded-section desktop-entry-lacks-keywords-entry; do
    check "lintian does not say $tag" not_in "$tmp/lintian.txt" "$tag"
done

step "desktop-file-validate"
check "the desktop entry is valid" \
    desktop-file-validate "$tmp/root/usr/share/applications/torvane.desktop"

step "appstreamcli validate"
metainfo="$tmp/root/usr/share/metainfo/example.velquist.torvane.metainfo.xml"
check "the AppStream metadata is valid" appstreamcli validate --no-net "$metainfo"

step "the desktop entry and the AppStream metadata agree"
desktop="$tmp/root/usr/share/applications/torvane.desktop"
# desktop_list KEY: the entry's list KEY (Categories, Keywords[zh_CN], ...), one a line, sorted.
desktop_list() {
    awk -v key="$1" 'index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$desktop" |
        tr ';' '\n' | sed '/^$/d' | sort
}
metainfo_list() { xmllint --xpath "$1" "$metainfo" | sed '/^$/d' | sort; }
categories=$(desktop_list Categories)
check "the categories agree (${categories//$'\n'/ })" \
    test "$categories" = "$(metainfo_list '//categories/category/text()')"
keywords=$(desktop_list Keywords)
check "the keywords agree" \
    test "$keywords" = "$(metainfo_list '//keywords/keyword[not(@xml:lang)]/text()')"
check "the Chinese keywords agree" test "$(desktop_list 'Keywords[zh_CN]')" = \
    "$(metainfo_list '//keywords/keyword[@xml:lang="zh_CN"]/text()')"
for word in hosts DNS 域名 解析; do
    check "the keywords have $word" grep -qxF "$word" <<<"$keywords"
done
check "one main category, so the menu shows Torvane once" \
    test "$(grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' <<<"$categories")" -eq 1

step "the manual pages"
mandir="$tmp/root/usr/share/man"
# As lintian renders them; under zh_CN man has groff break Chinese lines between characters.
for page in man1/torvane.1 man1/torvane-hosts.1 zh_CN/man1/torvane.1 zh_CN/man1/torvane-hosts.1
do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$mandir/$page.gz" \
        >"$tmp/${page//\//_}.txt" 2>"$tmp/manual.err"
    cat "$tmp/manual.err"
    check "man renders $page without warnings" test ! -s "$tmp/manual.err"
done
for part in 域名 IP地址 增加域名 初始化解析 使用帮助 关闭 站长常用工具 \
    /usr/libexec/torvane/torvane-hosts-write /etc/hosts.torvane-recovery "EXIT STATUS"; do
    check "torvane.1 documents $part" grep -qF "$part" "$tmp/man1_torvane.1.txt"
done
# literals PAGE: what the page sets in bold (commands, options, codes, the program's messages,
# exit statuses) and the file names that it sets in italic, one word a line, sorted, without
# the headings; on lines as long as a paragraph, so that no word is split.
literals() {
    zcat "$mandir/$1.gz" | preconv -e UTF-8 |
        GROFF_SGR=1 groff -man -Tutf8 -rLL=2000n -rHY=0 2>/dev/null | grep -E '^ {7}' |
        grep -oP '\e\[1m\K[^\e]+|\e\[4m\K[^\e]*[./][^\e]*' | tr ' ' '\n' | sed '/^$/d' | sort -u
}
examples() { zcat "$mandir/$1.gz" | sed -n '/^\.nf$/,/^\.fi$/p'; }
for page in torvane.1 torvane-hosts.1; do
    check "zh_CN/man1/$page is the Chinese one" grep -qx '退出状态' "$tmp/zh_CN_man1_$page.txt"
    differ=$(diff <(literals "man1/$page") <(literals "zh_CN/man1/$page") | grep '^[<>]')
    differ=${differ:+ (< English only, > Chinese only: ${differ//$'\n'/ })}
    check "zh_CN/man1/$page has the literals of man1/$page$differ" test -z "$differ"
    check "zh_CN/man1/$page has the examples of man1/$page" \
        test "$(examples "man1/$page")" = "$(examples "zh_CN/man1/$page")"
done
# man looks in the folder of the messages' locale first. The locale is the test's own: the
# machine may have none but C.UTF-8.
compile_locales "$tmp/locale" zh_CN
for lang in C.UTF-8 zh_CN.UTF-8; do
    folder=$([[ $lang == zh_CN.* ]] && echo zh_CN/)
    for page in torvane torvane-hosts; do
        found=$(env -i PATH="$PATH" LOCPATH="$tmp/locale" LANG="$lang" MANPATH="$mandir" \
            man -w "$page" 2>&1)
        check "under LANG=$lang man finds ${folder}man1/$page.1.gz (got ${found#"$mandir"/})" \
            test "$found" = "$mandir/${folder}man1/$page.1.gz"
    done
done

step "polkit action"
policy="$tmp/root/usr/share/polkit-1/actions/example.velquist.torvane.policy"
check "the polkit action follows polkit's DTD" xmllint --noout --dtdvalid "$polkit_dtd" "$policy"
action='//action[@id="example.velquist.torvane.write-hosts"]'
exec_path=$(xmllint --xpath \
    "string($action/annotate[@key='org.freedesktop.policykit.exec.path'])" "$policy")
check "the action names the installed writer ($exec_path)" \
    test "$exec_path" = /usr/libexec/torvane/torvane-hosts-write
check "the writer is where the action says" test -f "$tmp/root$exec_path"

step "control fields"
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
for needed in pkexec polkitd libc6 libpcre2-16-0 libqt6widgets6; do
    check "Depends names $needed" grep -qE "(^|, )$needed( |,|$)" <<<"$depends"
done
# The labels need a font with Chinese glyphs; apt takes the first of the alternatives.
check "Depends brings a font with Chinese glyphs" \
    grep -qE '(^|, )fonts-wqy-microhei \| fonts-noto-cjk(,|$)' <<<"$depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
say "Recommends: $recommends"
for recommended in qt6-translations-l10n qt6-wayland; do
    check "Recommends names $recommended" grep -qE "(^|, )$recommended(,|$)" <<<"$recommends"
done
check "the package is torvane" test "$(dpkg-deb -f "$deb" Package)" = torvane

step "the programs, stripped as dh_strip does"
for program in usr/bin/torvane usr/libexec/torvane/torvane-hosts-write; do
    sections=$(readelf -SW "$tmp/root/$program" | awk '$1 ~ /^\[/ { print ($1 == "[" ? $3 : $2) }')
    check "$program has no .comment section" not_line "$sections" .comment
    check "$program has no symbol table" not_line "$sections" .symtab
    check "$program keeps its build ID" grep -qxF .note.gnu.build-id <<<"$sections"
done

step "files"
# Mode, owner and path of every file, as dpkg will install them.
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')
expect_file() {
    check "$3 is in the package as $1 $2" grep -qxF -e "$1 $2 ./$3" <<<"$listing"
}
expect_file -rwxr-xr-x root/root usr/bin/torvane
expect_file -rwxr-xr-x root/root usr/bin/torvane-hosts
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
expect_file -rw-r--r-- root/root usr/share/man/man1/torvane-hosts.1.gz
expect_file -rw-r--r-- root/root usr/share/man/zh_CN/man1/torvane.1.gz
expect_file -rw-r--r-- root/root usr/share/man/zh_CN/man1/torvane-hosts.1.gz
expect_file -rw-r--r-- root/root usr/share/bash-completion/completions/torvane-hosts
check "no file in the package is setuid or setgid" \
    test -z "$(awk 'substr($1, 4, 1) ~ /[sS]/ || substr($1, 7, 1) ~ /[sS]/' <<<"$listing")"

if ((failures == 0)); then
    say "PASS: package_checks"
    exit 0
fi
say "FAIL: package_checks ($failures failed checks)"
exit 1
