#!/usr/bin/env bash
# The commands of torvane-hosts against exact bytes: each case starts from a file of its own
# in a fresh folder, runs the program once with --file naming it, and compares the exit status,
# standard output, standard error and the file's bytes afterwards, and that nothing else is
# left in the folder. Refused input and usage errors must change nothing.
#
# Usage: cli_commands_test.sh PROGRAM
#        cli_commands_test.sh --windows CODE_PAGE PROGRAM
# With --windows, PROGRAM is torvane-hosts.exe and runs under Wine (WINEPREFIX and the rest come
# from the environment); it gets Windows paths, and its output, redirected to files, is expected
# in the console's code page CODE_PAGE (iconv's name, such as CP936) with CR LF line ends. The
# lines that it writes to the file end as the system's do: LF on Linux, CR LF on Windows.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

windows=0
code_page=UTF-8
if [[ "${1:-}" == --windows ]]; then
    windows=1
    code_page=${2:?code page}
    shift 2
fi
program=${1:?usage: cli_commands_test.sh [--windows CODE_PAGE] PROGRAM}
[[ -f "$program" ]] || { say "FAIL: no program at '$program'"; exit 1; }
eol=$'\n'
if ((windows)); then
    command -v wine >/dev/null || cannot_run "'wine' is not installed"
    command -v iconv >/dev/null || cannot_run "'iconv' is not installed"
    eol=$'\r\n'
fi
readonly eol

scratch=$(mktemp -d -t torvane-cli-commands.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The messages follow the user's language. The table below is the Chinese one, byte for byte,
# under a Chinese locale; the English ones come in their own step. The locales are compiled into
# the test's folder: a machine may have none but C.UTF-8.
if ((!windows)); then
    compile_locales "$scratch/locale" zh_CN zh_TW en_US de_DE
    export LOCPATH="$scratch/locale" LC_ALL=zh_CN.UTF-8
    unset LANGUAGE LC_MESSAGES LANG
fi

# The path as the program takes it.
program_path() {
    if ((windows)); then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

# Each case runs the program once and looks at what it left with bash alone: a process a look
# would make the table cost most where processes are slow.
# read_bytes VAR FILE: the file's bytes into VAR, trailing line breaks included (none of the
# files holds a NUL byte, where read stops); fails when the file cannot be read.
read_bytes() {
    local -n into=$1
    [[ -r "$2" ]] || return 1
    IFS= read -r -d '' into <"$2"
    return 0
}

# read_output VAR FILE: the program's output as UTF-8 with LF line ends into VAR; on Windows
# every line must have ended in CR LF.
read_output() {
    local -n text=$1
    read_bytes text "$2"
    if ((windows)); then
        local bare_lf=$'(^|[^\r])\n'
        if [[ "$text" =~ $bare_lf ]]; then
            text="LINE WITHOUT CR LF: $text"
            return
        fi
        printf '%s' "${text//$'\r\n'/$'\n'}" | iconv -f "$code_page" -t UTF-8 >"$2.utf8"
        read_bytes text "$2.utf8"
    fi
}

# Runs the program in a fresh folder that holds the file `hosts` with BEFORE (no file for the
# word @missing), the word @hosts in the arguments standing for its path. Sets status, out, err
# and folder (the case's folder).
case_number=0
run() {
    fresh "$1"
    shift
    run_in_folder "$@"
}
# A fresh folder for the next case, with the file `hosts` holding BEFORE.
fresh() {
    case_number=$((case_number + 1))
    folder="$scratch/$case_number"
    mkdir "$folder"
    [[ "$1" == @missing ]] || printf '%s' "$1" >"$folder/hosts"
}

# Runs the program with ARGS (@hosts: the case's file) in the current case's folder, its
# standard input the file that `input` names.
input=/dev/null
run_in_folder() {
    local args=() arg
    for arg in "$@"; do
        [[ "$arg" == @hosts ]] && arg=$(program_path "$folder/hosts")
        args+=("$arg")
    done
    local runner=()
    ((windows)) && runner=(wine)
    "${runner[@]}" "$program" "${args[@]}" >"$folder.out" 2>"$folder.err" <"$input"
    status=$?
    read_output out "$folder.out"
    read_output err "$folder.err"
}

# What the case left: the file's bytes (@missing when there is none) and the folder's entries.
file_is() {
    if [[ "$1" == @missing ]]; then
        [[ ! -e "$folder/hosts" ]]
    else
        local bytes
        [[ -f "$folder/hosts" ]] && read_bytes bytes "$folder/hosts" && [[ "$bytes" == "$1" ]]
    fi
}
entries_are() {
    local entries=() entry listed=""
    shopt -s nullglob dotglob
    entries=("$folder"/*)
    shopt -u nullglob dotglob
    for entry in "${entries[@]}"; do listed+="${entry##*/} "; done
    [[ "$listed" == "$1" ]]
}

show() {
    say "    status $status; stdout: $(printf '%q' "$out"); stderr: $(printf '%q' "$err")"
    local bytes
    [[ -f "$folder/hosts" ]] && read_bytes bytes "$folder/hosts" && say "    file: $(printf '%q' "$bytes")"
}

# expect NAME BEFORE STATUS OUT ERR AFTER -- ARGS...
#   OUT and ERR are the exact output, or *TEXT for output that holds TEXT; AFTER is the file's
#   bytes afterwards, = for BEFORE; the folder must hold only the file (if any).
# again NAME STATUS OUT ERR AFTER -- ARGS...: the same, in the last case's folder, as it is.
expect() {
    local name="$1" before="$2"
    shift 2
    run "$before" "${@:6}"
    judge "$name" "$before" "$@"
}
again() {
    local name="$1" before
    shift
    read_bytes before "$folder/hosts"
    run_in_folder "${@:6}"
    judge "$name" "$before" "$@"
}
judge() {
    local name="$1" before="$2" want_status="$3" want_out="$4" want_err="$5" after="$6"
    [[ "$after" == = ]] && after=$before
    local ok=1
    [[ "$status" == "$want_status" ]] || ok=0
    matches "$out" "$want_out" || ok=0
    matches "$err" "$want_err" || ok=0
    file_is "$after" || ok=0
    local left="hosts "
    [[ "$after" == @missing ]] && left=""
    [[ -e "$folder/hosts.torvane-before-reset" ]] && left+="hosts.torvane-before-reset "
    # Every change is in the file's history, and nothing else is.
    [[ "$after" != "$before" ]] && left+="hosts.torvane-history "
    [[ "$after" == "$before" && -d "$folder/hosts.torvane-history" ]] && left+="hosts.torvane-history "
    entries_are "$left" || ok=0
    if ((ok)); then
        pass "$name"
    else
        fail "$name (wanted status $want_status)"
        show
    fi
}
matches() {
    if [[ "$2" == \** ]]; then [[ "$1" == *"${2#\*}"* ]]; else [[ "$1" == "$2" ]]; fi
}

readonly local_only=$'127.0.0.1\tlocalhost\r\n'
readonly mixed=$'# Hosts\r\n#\r\n127.0.0.1       localhost\r\n\r\n10.0.0.1\tabc.test www.abc.test  # web\r\n10.0.0.2\tABC.Test\n# 10.0.0.3 abc.test\n10.0.0.4 mail.test abc.test\n'
readonly removed=$'# Hosts\r\n#\r\n127.0.0.1       localhost\r\n\r\n10.0.0.1\twww.abc.test  # web\r\n# 10.0.0.3 abc.test\n10.0.0.4 mail.test\n'

step "add: the window's checks, messages and bytes"
expect "add appends the mapping line" "$local_only" 0 $'增加域名成功!\n' "" \
    "$local_only"$'10.0.0.1\tabc.test'"$eol" -- --file @hosts add abc.test 10.0.0.1
expect "add writes the address in plain decimal" "$local_only" 0 $'增加域名成功!\n' "" \
    "$local_only"$'10.1.0.255\tABC.TEST'"$eol" -- --file @hosts add ABC.TEST 010.001.000.255
expect "add starts a line of its own after a last line without a break" \
    "127.0.0.1 localhost" 0 $'增加域名成功!\n' "" \
    "127.0.0.1 localhost$eol"$'10.0.0.1\tabc.test'"$eol" -- --file @hosts add abc.test 10.0.0.1
expect "add creates a missing file" @missing 0 $'增加域名成功!\n' "" $'10.0.0.1\tabc.test'"$eol" \
    -- --file @hosts add abc.test 10.0.0.1
expect "add takes the domain off the earlier lines of other IPv4 addresses" "$mixed" 0 \
    $'增加域名成功!\n' "" \
    $'# Hosts\r\n#\r\n127.0.0.1       localhost\r\n\r\n10.0.0.1\twww.abc.test  # web\r\n10.0.0.2\tABC.Test\n# 10.0.0.3 abc.test\n10.0.0.4 mail.test\n10.0.0.2\tabc.test'"$eol" \
    -- --file @hosts add abc.test 010.000.000.002
expect "add: both empty, the domain's message" "$local_only" 2 "" $'域名不能为空!\n' = \
    -- --file @hosts add "" ""
expect "add: an invalid domain and no address, the address's message" "$local_only" 2 "" \
    $'IP不能为空!\n' = -- --file @hosts add x ""
expect "add: an invalid domain" "$local_only" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts add ab.test 10.0.0.1
expect "add: a domain outside ASCII" "$local_only" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts add 中文.test 10.0.0.1
expect "add: an invalid address" "$local_only" 2 "" $'填写IP不正确!\n' = \
    -- --file @hosts add abc.test 256.1.1.1

step "add: the lines that glibc reads as IPv4, IPv6 addresses"
# The earlier lines of the resolver's table: ::1 and an IPv4-mapped address answer a question
# about IPv4 (as 127.0.0.1 and 192.0.2.7), so they lose the name; other IPv6 lines keep it,
# and the add says so.
expect "add takes the domain off a ::1 line" $'127.0.0.1\tlocalhost\r\n::1 localhost dev.test\r\n' \
    0 $'增加域名成功!\n' "" $'127.0.0.1\tlocalhost\r\n::1 localhost\r\n10.0.0.5\tdev.test'"$eol" \
    -- --file @hosts add dev.test 10.0.0.5
expect "add takes the domain off an IPv4-mapped line" $'::ffff:192.0.2.7\tdev.test\r\n# end' 0 \
    $'增加域名成功!\n' "" $'# end'"$eol"$'10.0.0.5\tdev.test'"$eol" \
    -- --file @hosts add dev.test 10.0.0.5
expect "add keeps a line of another IPv6 address and says so" $'fe80::5 dev.test\r\n' 0 \
    $'增加域名成功!\n' \
    $'注意：hosts 文件中把“dev.test”指向 IPv6 地址 fe80::5 的行保持不变，优先使用 IPv6 的客户端（如浏览器和 curl）可能仍会访问那里。\n' \
    $'fe80::5 dev.test\r\n10.0.0.5\tdev.test'"$eol" -- --file @hosts add dev.test 10.0.0.5
expect "add keeps it after a last line without a break" $'2001:db8::9 dev.test' 0 \
    $'增加域名成功!\n' "*指向 IPv6 地址 2001:db8::9 的行保持不变" \
    "2001:db8::9 dev.test$eol"$'10.0.0.5\tdev.test'"$eol" -- --file @hosts add dev.test 10.0.0.5
expect "add writes an IPv6 address in its canonical form" "$local_only" 0 $'增加域名成功!\n' "" \
    "$local_only"$'2001:db8::1\tabc.test'"$eol" -- --file @hosts add abc.test 2001:DB8:0:0::0001
expect "add writes an IPv4-mapped address with its dotted tail" "$local_only" 0 \
    $'增加域名成功!\n' "" "$local_only"$'::ffff:192.0.2.7\tabc.test'"$eol" \
    -- --file @hosts add abc.test ::FFFF:C000:0207
expect "an IPv6 add takes the domain off other IPv6 lines and names the IPv4 ones" \
    $'10.0.0.1 dev.test\r\n::1 localhost dev.test\r\nfe80::5 dev.test\r\n2001:db8::1 DEV.test\n' 0 \
    $'增加域名成功!\n' "*指向 IPv4 地址 10.0.0.1 的行保持不变" \
    $'10.0.0.1 dev.test\r\n::1 localhost\r\n2001:db8::1 DEV.test\n2001:db8::1\tdev.test'"$eol" \
    -- --file @hosts add dev.test 2001:db8::1
expect "add: a zone index is refused" "$local_only" 2 "" \
    $'填写IP不正确：IPv6 地址不能带区域索引（“%eth0”），系统的解析器会跳过这样的行。\n' = \
    -- --file @hosts add abc.test fe80::1%eth0
expect "add: an address in brackets is refused" "$local_only" 2 "" \
    $'填写IP不正确：IPv6 地址不带方括号，请写成“::1”。\n' = -- --file @hosts add abc.test "[::1]"
expect "add: neither IPv4 nor IPv6" "$local_only" 2 "" \
    $'填写IP不正确：“1:2:3”既不是 IPv4 地址（例如 192.0.2.7），也不是 IPv6 地址（例如 2001:db8::1）。\n' \
    = -- --file @hosts add abc.test 1:2:3
expect "add: an invalid domain with an IPv6 address" "$local_only" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts add ab.test ::1

step "the same add twice changes nothing"
readonly mapped=$'127.0.0.1\tlocalhost\r\n10.0.0.1\tabc.test www.abc.test\r\n'
# identical NAME BEFORE ARGS...: the add writes nothing, says so, status 0, and the file keeps
# its inode and modification time.
identical() {
    local name="$1" before="$2"
    shift 2
    run "$before" "$@"
    local said="hosts 文件中域名“${*: -2:1}”已指向 ${*: -1}，没有任何改动。"
    said=${said/ 010.0.0.1，/ 10.0.0.1，}
    judge "$name" "$before" 0 "$said"$'\n' "" = -- "$@"
}
stamp() { stat -c '%i %y' "$folder/hosts"; }
run "$mapped" --file @hosts add abc.test 10.0.0.1
check "an add whose mapping takes effect: status 0, it says so" \
    test "$status" == 0 -a "$out" == $'hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。\n'
stamp_before=$(stamp)
again "  again: nothing written" 0 $'hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。\n' \
    "" = -- --file @hosts add abc.test 10.0.0.1
check "  the same file, its inode and modification time" test "$(stamp)" == "$stamp_before"
expect "the first add appends, the second writes nothing" "$local_only" 0 $'增加域名成功!\n' "" \
    "$local_only"$'10.0.0.5\tdev.test'"$eol" -- --file @hosts add dev.test 10.0.0.5
again "  the second" 0 $'hosts 文件中域名“dev.test”已指向 10.0.0.5，没有任何改动。\n' "" = \
    -- --file @hosts add dev.test 10.0.0.5
identical "in effect whatever the case and the leading zeros" "$mapped" --file @hosts \
    add ABC.Test 010.0.0.1
identical "in effect: a later line elsewhere does not count" \
    $'10.0.0.1 abc.test\n10.0.0.2 abc.test\n' --file @hosts add abc.test 10.0.0.1
expect "in effect after a comment and an IPv6 line that name it" \
    $'# 10.0.0.2 abc.test\n2001:db8::7 abc.test\n10.0.0.1 abc.test\n' 0 \
    $'hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。\n' \
    "*指向 IPv6 地址 2001:db8::7 的行保持不变" = -- --file @hosts add abc.test 10.0.0.1
expect "not in effect while an earlier line maps it elsewhere" \
    $'10.0.0.2 abc.test\n10.0.0.1 abc.test\n' 0 $'增加域名成功!\n' "" \
    $'10.0.0.1 abc.test\n10.0.0.1\tabc.test'"$eol" -- --file @hosts add abc.test 10.0.0.1
expect "not in effect where only a longer name is mapped" $'10.0.0.1 abc.test.x\n' 0 \
    $'增加域名成功!\n' "" $'10.0.0.1 abc.test.x\n10.0.0.1\tabc.test'"$eol" \
    -- --file @hosts add abc.test 10.0.0.1

step "--check: what a change would do, nothing written"
readonly stock_head="# Hosts file: it maps host names to IP addresses on this computer."
expect "check add: status 3, the lines added as a unified diff" "$local_only" 3 \
    "*"$'\n@@ -1 +1,2 @@\n 127.0.0.1\tlocalhost\r\n+10.0.0.1\tabc.test'"$eol" "" = \
    -- --check --file @hosts add abc.test 10.0.0.1
expect "check add: the lines taken off and the new one" "$mixed" 3 \
    "*"$'@@ -2,7 +2,8 @@\n #\r\n 127.0.0.1       localhost\r\n \r\n-10.0.0.1\tabc.test www.abc.test  # web\r\n+10.0.0.1\twww.abc.test  # web\r\n 10.0.0.2\tABC.Test\n # 10.0.0.3 abc.test\n-10.0.0.4 mail.test abc.test\n+10.0.0.4 mail.test\n+10.0.0.2\tabc.test'"$eol" \
    "" = -- --file @hosts --check add abc.test 10.0.0.2
expect "check add: the break that a last line lacks" "127.0.0.1 localhost" 3 \
    "*"$'@@ -1 +1,2 @@\n-127.0.0.1 localhost\n\\ No newline at end of file\n+127.0.0.1 localhost'"$eol"$'+10.0.0.1\tabc.test'"$eol" \
    "" = -- --check --file @hosts add abc.test 10.0.0.1
expect "check add of a missing file creates nothing" @missing 3 \
    "*"$'\n@@ -0,0 +1 @@\n+10.0.0.1\tabc.test'"$eol" "" @missing \
    -- --check --file @hosts add abc.test 10.0.0.1
expect "check add in effect: status 0, it says so" "$mapped" 0 \
    $'hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。\n' "" = \
    -- --check --file @hosts add abc.test 10.0.0.1
expect "check add: refused input, status 2" "$mapped" 2 "" $'填写IP不正确!\n' = \
    -- --check --file @hosts add abc.test 10.0.0.256
expect "check remove: the line that would go" "$mapped" 3 \
    "*"$'\n@@ -1,2 +1,2 @@\n 127.0.0.1\tlocalhost\r\n-10.0.0.1\tabc.test www.abc.test\r\n+10.0.0.1\twww.abc.test\r\n' \
    "" = -- --check --file @hosts remove ABC.test
expect "check remove of a name that no line has: status 0" "$mapped" 0 \
    $'hosts 文件中没有域名“www.test”，没有任何改动。\n' "" = -- --check --file @hosts remove www.test
expect "check remove: refused input, status 2" "$mapped" 2 "" $'域名不能为空!\n' = \
    -- --check --file @hosts remove ""
expect "check remove on a missing file fails, status 1" @missing 1 "" "*读取文件" @missing \
    -- --check --file @hosts remove abc.test
expect "check reset: the stock text replaces the lines" "$mapped" 3 \
    "*"$'\n-127.0.0.1\tlocalhost\r\n-10.0.0.1\tabc.test www.abc.test\r\n+'"$stock_head$eol" "" = \
    -- --check --file @hosts reset
check "  and keeps no copy" entries_are "hosts "
expect "check restore with nothing kept fails as the restore does" "$mapped" 1 "" \
    "*没有可以恢复的内容" = -- --check --file @hosts restore
run "$mapped" --file @hosts reset
again "check reset of the stock text: status 0" 0 $'hosts 文件已是默认内容，没有任何改动。\n' "" \
    = -- --check --file @hosts reset
again "check restore: the kept lines back" 3 \
    "*"$'+127.0.0.1\tlocalhost\r\n+10.0.0.1\tabc.test www.abc.test\r\n' "" = \
    -- --check --file @hosts restore
run_in_folder --file @hosts restore
again "check restore after the restore: status 0" 0 \
    $'hosts 文件与初始化之前保存的内容相同，没有任何改动。\n' "" = -- --check --file @hosts restore

step "history and undo: every change listed, shown and undone"
run "$local_only" --file @hosts add abc.test 10.0.0.1
read_bytes added "$folder/hosts"
again "a remove after an add" 0 $'删除域名成功!\n' "" "$local_only" -- --file @hosts remove abc.test
run_in_folder --file @hosts history
history_lists_both() {
    local line=$'\t[^\t]+\t[^\t]+\t'
    [[ "$status" == 0 && -z "$err" && "$out" =~ ^[^$'\n']*$'\n'2${line}"remove abc.test"$'\t+0 -1\n'1${line}"add abc.test 10.0.0.1"$'\t+1 -0\n'[^$'\n']*"100"[^$'\n']*$'\n'$ ]]
}
check "history lists the changes newest first: number, time, user, command, lines" \
    history_lists_both || show
again "history show prints a change as a unified diff" 0 \
    "*"$'\n@@ -1,0 +2 @@\n+10.0.0.1\tabc.test'"$eol" "" = -- --file @hosts history show 1
again "check undo: the diff, nothing written" 3 "*"$'\n+10.0.0.1\tabc.test' "" = \
    -- --check --file @hosts undo
again "undo 1 refuses: the remove took its line" 2 "" "*更改 2" = -- --file @hosts undo 1
again "undo reverts the newest change" 0 $'已撤销更改 2。\n' "" "$added" -- --file @hosts undo
again "  and undo again reverts that undo" 0 $'已撤销更改 3。\n' "" "$local_only" -- --file @hosts undo
again "json history: the changes newest first with their codes" 0 \
    '*"changed_outside":false,"changes":[{"number":4,' "" = -- --json --file @hosts history
again "json undo: the code and the lines" 0 \
    '*"code":"undone","message":"\u5df2\u64a4\u9500\u66f4\u6539 4\u3002","note":"","before":[],"after":[{"line":2,"text":"10.0.0.1\tabc.test"}]' \
    "" "$added" -- --json --file @hosts undo
printf '# an editor\n' >>"$folder/hosts"
again "history says where the file was changed outside Torvane" 0 \
    "*："$'\n在 Torvane 之外被改动\n5\t' "" = -- --file @hosts history
again "undo refuses to write over a change made outside Torvane" 2 "" \
    "*在更改 5 之后被 Torvane 以外的程序改动过" = -- --file @hosts undo
again "history show of no such change" 2 "" "*没有更改 9。" = -- --file @hosts history show 9
again "json history show: the change, its lines and code" 0 \
    '*"after":[{"line":2,"text":"10.0.0.1\tabc.test"}],"diff":' "" = \
    -- --json --file @hosts history show 1
expect "undo with no history" "$local_only" 2 "" "*没有可以撤销的更改" = -- --file @hosts undo
for usage in "history show" "history show x" "history 3" "undo 0" "undo 1 2" "history show 01"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect "usage: $usage" "$local_only" 64 "" "*" = -- --file @hosts $usage
done
expect "usage: --check history" "$local_only" 64 "" "*undo。" = -- --check --file @hosts history

step "--json"
expect "json list: line, address and names" \
    $'# top\r\n127.0.0.1\tlocalhost\r\n\n10.0.0.1 a.test\tb.test # c.test\n' 0 \
    '*,"status":0,"code":"listed","mappings":[{"line":2,"address":"127.0.0.1","names":["localhost"]},{"line":4,"address":"10.0.0.1","names":["a.test","b.test"]}]}'$'\n' \
    "" = -- --json --file @hosts list
expect "json list escapes quotes, backslashes and control characters" \
    $'10.0.0.1 a"b.test c\\d.test e\x01f.test\n' 0 \
    '*"names":["a\"b.test","c\\d.test","e\u0001f.test"]}]}'$'\n' "" = -- --json --file @hosts list
expect "json list of a file without mappings" $'# only\n' 0 '*,"status":0,"code":"listed","mappings":[]}'$'\n' "" = \
    -- --file @hosts --json list
expect "json list of a missing file: status 1, the message in JSON too" @missing 1 \
    '*,"status":1,"code":"read_failed","message":"\u8bfb\u53d6\u6587\u4ef6' "*读取文件" @missing -- --json --file @hosts list
expect "json add: changed, the lines before and after" "$mapped" 0 \
    '*,"check":false,"changed":true,"status":0,"code":"added","message":"\u589e\u52a0\u57df\u540d\u6210\u529f!","note":"","before":[{"line":2,"text":"10.0.0.1\tabc.test www.abc.test"}],"after":[{"line":2,"text":"10.0.0.1\twww.abc.test"},{"line":3,"text":"10.0.0.2\tabc.test"}],"diff":"--- ' \
    "" $'127.0.0.1\tlocalhost\r\n10.0.0.1\twww.abc.test\r\n10.0.0.2\tabc.test'"$eol" \
    -- --json --file @hosts add abc.test 10.0.0.2
again "json add again: not changed, no lines" 0 \
    '*,"changed":false,"status":0,"code":"in_effect","message":"hosts \u6587\u4ef6\u4e2d\u57df\u540d\u201cabc.test\u201d\u5df2\u6307\u5411 10.0.0.2\uff0c\u6ca1\u6709\u4efb\u4f55\u6539\u52a8\u3002","note":"","before":[],"after":[],"diff":""}' \
    "" = -- --json --file @hosts add abc.test 10.0.0.2
expect "json add keeps a backslash of the domain" "$local_only" 0 \
    '*"after":[{"line":2,"text":"10.0.0.1\tabc.test\\x"}]' "" \
    "$local_only"$'10.0.0.1\tabc.test\\x'"$eol" -- --json --file @hosts add 'abc.test\x' 10.0.0.1
expect "json check remove: would change, status 3" "$mapped" 3 \
    '*,"check":true,"changed":true,"status":3,"code":"removed","message":"hosts \u6587\u4ef6\u5c06\u4f1a\u6539\u52a8' \
    "" = -- --json --check --file @hosts remove abc.test
expect "json remove: refused, status 2, the message on standard error too" "$mapped" 2 \
    '*,"changed":false,"status":2,"code":"empty_domain","message":"\u57df\u540d\u4e0d\u80fd\u4e3a\u7a7a!","note":"","before":[],"after":[],"diff":""}' \
    $'域名不能为空!\n' = -- --json --file @hosts remove ""
expect "json restore with nothing kept: status 1" "$mapped" 1 '*"command":"restore",' \
    "*没有可以恢复的内容" = -- --json --file @hosts restore
run "$mapped" --json --file @hosts reset
json_reset() { [[ "$status" == 0 && "$out" == *'"command":"reset",'*'"changed":true,'*'"before":[{"line":1,"text":"127.0.0.1\tlocalhost"},'* ]]; }
check "json reset: changed, the lines it replaced" json_reset || show
expect "an IPv6 add in effect writes nothing" $'2001:db8::1\tabc.test\n' 0 \
    $'hosts 文件中域名“abc.test”已指向 2001:db8::1，没有任何改动。\n' "" = \
    -- --file @hosts add abc.test 2001:DB8:0::1
expect "an IPv4 add after a ::1 line is not in effect: glibc answers 127.0.0.1 first" \
    $'::1 abc.test\n10.0.0.1 abc.test\n' 0 $'增加域名成功!\n' "" \
    $'10.0.0.1 abc.test\n10.0.0.1\tabc.test'"$eol" -- --file @hosts add abc.test 10.0.0.1
expect "an add in effect still names the lines of the other family" \
    $'10.0.0.5 dev.test\nfe80::5 dev.test\n' 0 \
    $'hosts 文件中域名“dev.test”已指向 10.0.0.5，没有任何改动。\n' "*指向 IPv6 地址 fe80::5 的行保持不变" = \
    -- --file @hosts add dev.test 10.0.0.5
expect "check add names them too" $'fe80::5 dev.test\n' 3 "*"$'\n+10.0.0.5\tdev.test'"$eol" \
    "*指向 IPv6 地址 fe80::5 的行保持不变" = -- --check --file @hosts add dev.test 10.0.0.5
expect "json add: the note" $'fe80::5 dev.test\n' 0 \
    '*,"note":"\u6ce8\u610f\uff1ahosts \u6587\u4ef6\u4e2d\u628a\u201cdev.test\u201d' \
    "*指向 IPv6 地址 fe80::5 的行保持不变" $'fe80::5 dev.test\n10.0.0.5\tdev.test'"$eol" \
    -- --json --file @hosts add dev.test 10.0.0.5

# Programs decide by the code, never by the message: one for every outcome that a file alone
# can give, the same with --check where the change would give it.
# code_of NAME BEFORE CODE ARGS...: the case's JSON carries "code":"CODE".
code_of() {
    local name="$1" before="$2" code="$3"
    shift 3
    run "$before" --json --file @hosts "$@"
    check "code $code: $name" matches "$out" "*\"code\":\"$code\"," || show
}
code_of "an add" "$local_only" added add abc.test 10.0.0.1
code_of "an add with --check" "$local_only" added --check add abc.test 10.0.0.1
code_of "an add in effect" "$mapped" in_effect add abc.test 10.0.0.1
code_of "a remove" "$mapped" removed remove abc.test
code_of "a remove of a name no line has" "$mapped" not_present remove x.test
code_of "a reset" "$mapped" reset reset
again "code already_stock: a reset --check of the stock text" 0 '*"code":"already_stock",' "" = \
    -- --json --check --file @hosts reset
code_of "a list" "$mapped" listed list
code_of "a restore with nothing kept" "$mapped" nothing_kept restore
code_of "an add without a domain" "$mapped" empty_domain add "" 10.0.0.1
code_of "an add without an address" "$mapped" empty_address add abc.test ""
code_of "an add of a bad domain" "$mapped" refused_domain add ab.test 10.0.0.1
code_of "an add of a bad address" "$mapped" refused_address add abc.test 10.0.0.256
code_of "a remove of a bad domain" "$mapped" refused_domain remove "a b"
code_of "a list of a missing file" @missing read_failed list
run "$mapped" --file @hosts reset
code_of_restore() {
    again "code restored: a restore after a reset" 0 '*"code":"restored",' "" "$mapped" \
        -- --json --file @hosts restore
    again "code already_restored: a restore --check of what was kept" 0 \
        '*"code":"already_restored",' "" = -- --json --check --file @hosts restore
}
code_of_restore
expect "code write_failed: an add to a file in a folder that is not there" @missing 1 \
    '*"code":"write_failed",' "*" @missing -- --json --file @hosts/x add abc.test 10.0.0.1

step "remove"
expect "remove takes the name out, every other byte kept" "$mixed" 0 $'删除域名成功!\n' "" \
    "$removed" -- --file @hosts remove abc.test
expect "remove compares without regard to case" "$mixed" 0 $'删除域名成功!\n' "" "$removed" \
    -- --file @hosts remove AbC.tEsT
expect "remove on LF lines" $'127.0.0.1 localhost\n10.0.0.1 abc.test\n\n# end\n' 0 \
    $'删除域名成功!\n' "" $'127.0.0.1 localhost\n\n# end\n' -- --file @hosts remove abc.test
expect "remove takes the name off IPv6 lines alike" \
    $'::1 localhost abc.test\r\nfe80::5 abc.test\n2001:DB8::9 ABC.test\n10.0.0.9 www.test\n' 0 \
    $'删除域名成功!\n' "" $'::1 localhost\r\n10.0.0.9 www.test\n' -- --file @hosts remove abc.test
expect "remove a name that no line has: status 0, nothing changed" "$mixed" 0 \
    $'hosts 文件中没有域名“www.test”，没有任何改动。\n' "" = -- --file @hosts remove www.test
expect "remove: an empty domain" "$mixed" 2 "" $'域名不能为空!\n' = -- --file @hosts remove ""
expect "remove: a domain with a space" "$mixed" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts remove "abc.test www.abc.test"
expect "remove: a domain with a comment sign" "$mixed" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts remove "abc.test#web"
expect "remove on a missing file fails and creates nothing" @missing 1 "" "*读取文件" @missing \
    -- --file @hosts remove abc.test

step "list"
expect "list prints the mapping lines" "$mixed" 0 \
    $'127.0.0.1\tlocalhost\n10.0.0.1\tabc.test www.abc.test\n10.0.0.2\tABC.Test\n10.0.0.4\tmail.test abc.test\n' \
    "" = -- --file @hosts list
expect "list reads CR as a blank and leaves out lines the resolver skips" \
    $'192.0.2.65 a.test b.test\r\r\nfe80::1%lo0 localhost\r\nwww.typo.test 192.0.2.63\n' 0 \
    $'192.0.2.65\ta.test b.test\n' "" = -- --file @hosts list
expect "list prints IPv6 lines alike, as written" \
    $'::1 localhost ip6-localhost\r\n2001:DB8::9\tdev.test www.test # v6\n::ffff:192.0.2.7 m.test' 0 \
    $'::1\tlocalhost ip6-localhost\n2001:DB8::9\tdev.test www.test\n::ffff:192.0.2.7\tm.test\n' "" = \
    -- --file @hosts list
expect "list of a file without mappings prints nothing" $'# only\r\n\r\n' 0 "" "" = \
    -- --file @hosts list
expect "list of a missing file fails" @missing 1 "" "*读取文件" @missing -- --file @hosts list

step "sets: switched back and forth byte for byte, each verb's words and code, the history"
# The list's files, each with two sets that are off and comments and blank lines inside them.
readonly sets_mixed=$'# Hosts\r\n#\r\n127.0.0.1       localhost\r\n\r\n10.0.0.1\tabc.test www.abc.test  # web\r\n#[torvane-set staging off]\r\n#[off]# staging\r\n#[off]\r\n#[off]10.0.0.5\tabc.test mail.test\r\n#[off]2001:db8::5 www.abc.test\r\n#[torvane-set-end staging]\r\n10.0.0.2\tABC.Test\n# 10.0.0.3 abc.test\n10.0.0.4 mail.test abc.test\n#[torvane-set dev off]\n#[off]192.168.1.9 abc.test\n#[off]# dev\n#[torvane-set-end dev]\n'
# shellcheck disable=SC2034 # the table below names them
readonly sets_ipv6=$'::1 localhost ip6-localhost\r\n::ffff:192.0.2.7 m.test\n#[torvane-set staging off]\r\n#[off]10.0.0.5\tdev.test\t# tab\r\n#[off]::ffff:10.0.0.6 m.test\r\n#[torvane-set-end staging]\r\n#[torvane-set dev off]\n#[off]\n#[off]2001:db8::7 www.test\n#[torvane-set-end dev]\n2001:DB8::9\tdev.test www.test # v6'
# shellcheck disable=SC2034
readonly sets_cr=$'192.0.2.65 a.test b.test\r\r\n#[torvane-set staging off]\r\n#[off]10.0.0.5 b.test\r\n#[torvane-set-end staging]\r\n#[torvane-set dev off]\r\n#[off]10.0.0.6 a.test b.test\r\n#[torvane-set-end dev]\r\nfe80::1%lo0 localhost\r\nwww.typo.test 192.0.2.63\n'
# One case a line: its name | the file (a variable's name) | the commands that make the start,
# ";" between them | the commands from there, each of which must change the file with status
# 0, the last giving back the start byte for byte.
readonly round_trips=(
    "on, off|sets_mixed||set on staging;set off staging"
    "on, use another, use this one again|sets_mixed|set on staging|set use dev;set use staging"
    "two on, the one switched on last off|sets_mixed|set on staging|set on dev;set off dev"
    "disable, enable|sets_mixed||disable abc.test;enable abc.test"
    "disable, enable beside a set that is on|sets_mixed|set on dev|disable abc.test;enable abc.test"
    "on, off: IPv6 lines, a last line without a break|sets_ipv6||set on staging;set off staging"
    "on, use another, use this one again: IPv6 lines|sets_ipv6|set on staging|set use dev;set use staging"
    "disable, enable: a last line without a break|sets_ipv6||disable www.test;enable www.test"
    "on, off: CR before CR LF|sets_cr||set on staging;set off staging"
    "on, use another, use this one again: CR before CR LF|sets_cr|set on staging|set use dev;set use staging"
    "disable, enable: CR before CR LF|sets_cr||disable b.test;enable b.test"
)
# round_trip_ok SETUP LOOP: in the case's folder; says what went wrong.
round_trip_ok() {
    local command start bytes words=()
    local -a commands
    IFS=';' read -ra commands <<<"$1"
    for command in "${commands[@]}"; do
        read -ra words <<<"$command"
        run_in_folder --file @hosts "${words[@]}"
        ((status == 0)) || { say "    '$command': status $status, $err"; return 1; }
    done
    read_bytes start "$folder/hosts"
    IFS=';' read -ra commands <<<"$2"
    for command in "${commands[@]}"; do
        read_bytes bytes "$folder/hosts"
        read -ra words <<<"$command"
        run_in_folder --file @hosts "${words[@]}"
        ((status == 0)) || { say "    '$command': status $status, $err"; return 1; }
        file_is "$bytes" && { say "    '$command' changed nothing: $out"; return 1; }
    done
    file_is "$start" || { show; return 1; }
}
for row in "${round_trips[@]}"; do
    IFS='|' read -r name file setup loop <<<"$row"
    fresh "${!file}"
    check "round trip, $name" round_trip_ok "$setup" "$loop"
done

readonly in_set="$mapped"$'#[torvane-set staging off]\r\n#[off]10.0.0.5\tabc.test\r\n#[torvane-set-end staging]\r\n'
readonly in_set_on=$'127.0.0.1\tlocalhost\r\n#[torvane-taken staging]10.0.0.1\tabc.test www.abc.test\r\n10.0.0.1\twww.abc.test #[torvane-rest]\r\n#[torvane-set staging on]\r\n10.0.0.5\tabc.test\r\n#[torvane-set-end staging]\r\n'
readonly in_set_disabled=$'127.0.0.1\tlocalhost\r\n#[torvane-disabled]10.0.0.1\tabc.test www.abc.test\r\n10.0.0.1\twww.abc.test #[torvane-rest]\r\n#[torvane-set staging off]\r\n#[off]10.0.0.5\tabc.test\r\n#[torvane-set-end staging]\r\n'
# The line that the set left beside the one it keeps, changed by hand since.
readonly in_set_changed=${in_set_on/ #\[torvane-rest\]/ # mail #[torvane-rest]}
readonly two_on=$'#[torvane-taken a]10.0.0.1 abc.test\n#[torvane-set a on]\n10.0.0.2 abc.test\n#[torvane-set-end a]\n#[torvane-set b off]\n#[off]10.0.0.3 abc.test\n#[torvane-set-end b]\n'
readonly no_staging=$'hosts 文件中没有集合 “staging”。未做任何更改。\n'
expect "set add makes the set, off, after the last line" "$mapped" 0 \
    $'集合 “staging” 已把 “abc.test” 指向 “10.0.0.5”。\n' "" \
    "$mapped#[torvane-set staging off]$eol#[off]10.0.0.5"$'\t'"abc.test$eol#[torvane-set-end staging]$eol" \
    -- --file @hosts set add staging abc.test 10.0.0.5
stamp_before=$(stamp)
again "  the same add again: status 0, nothing written" 0 \
    $'集合 “staging” 已把 “abc.test” 指向 “10.0.0.5”，没有任何改动。\n' "" = \
    -- --file @hosts set add staging abc.test 10.0.0.5
check "  the same file, its inode and modification time" test "$(stamp)" == "$stamp_before"
again "  another address of the family replaces the set's" 0 \
    $'集合 “staging” 已把 “abc.test” 指向 “10.0.0.6”。\n' "" \
    "$mapped#[torvane-set staging off]$eol#[off]10.0.0.6"$'\t'"abc.test$eol#[torvane-set-end staging]$eol" \
    -- --file @hosts set add staging abc.test 10.0.0.6
expect "set add: an invalid address" "$mapped" 2 "" $'填写IP不正确!\n' = \
    -- --file @hosts set add staging abc.test 256.1.1.1
expect "set on takes the name off the line outside, the names left beside it" "$in_set" 0 \
    $'集合 “staging” 已开启。\n' "" "$in_set_on" -- --file @hosts set on staging
stamp_before=$(stamp)
again "  on again: status 0, nothing written" 0 $'集合 “staging” 已开启。没有需要改动的内容。\n' "" = \
    -- --file @hosts set on staging
check "  the same file, its inode and modification time" test "$(stamp)" == "$stamp_before"
again "  off gives the line back" 0 $'集合 “staging” 已关闭。\n' "" "$in_set" \
    -- --file @hosts set off staging
again "  off again: status 0, nothing written" 0 $'集合 “staging” 已关闭。没有需要改动的内容。\n' "" \
    = -- --file @hosts set off staging
again "  use switches it on" 0 $'集合 “staging” 已开启，其他所有集合均已关闭。\n' "" "$in_set_on" \
    -- --file @hosts set use staging
again "  delete gives the line back and takes the set away" 0 $'集合 “staging” 及其各行已删除。\n' "" \
    "$mapped" -- --file @hosts set delete staging
again "  delete again: status 0" 0 $'hosts 文件中没有集合 “staging”，没有任何改动。\n' "" = \
    -- --file @hosts set delete staging
expect "set remove takes the line out of the set" "$in_set" 0 \
    $'集合 “staging” 已不再映射 “abc.test”。\n' "" \
    "$mapped"$'#[torvane-set staging off]\r\n#[torvane-set-end staging]\r\n' \
    -- --file @hosts set remove staging abc.test
again "  remove again: status 0" 0 $'集合 “staging” 中没有 “abc.test”，没有任何改动。\n' "" = \
    -- --file @hosts set remove staging abc.test
expect "set on of no such set" "$mapped" 2 "" "$no_staging" = -- --file @hosts set on staging
expect "set remove from no such set" "$mapped" 2 "" "$no_staging" = \
    -- --file @hosts set remove staging abc.test
expect "set on where another set that is on maps the name: the note says which answers" \
    "$two_on" 0 $'集合 “b” 已开启。\n' $'集合 “a” 也映射了 “abc.test”；后开启的集合 “b” 现在为它作答。\n' \
    $'#[torvane-taken a]10.0.0.1 abc.test\n#[torvane-set a on]\n#[torvane-taken b]10.0.0.2 abc.test\n#[torvane-set-end a]\n#[torvane-set b on]\n10.0.0.3 abc.test\n#[torvane-set-end b]\n' \
    -- --file @hosts set on b
again "  off gives the name back to the other" 0 $'集合 “b” 已关闭。\n' "" "$two_on" \
    -- --file @hosts set off b
expect "set off where the line beside the kept one was changed: refused, the line named" \
    "$in_set_changed" 2 "" \
    $'第 3 行已不是集合 “staging” 留下的样子，因此未归还这些行。未做任何更改。\n' = \
    -- --file @hosts set off staging
expect "disable keeps every line that maps the name" "$in_set" 0 \
    $'“abc.test” 已关闭：映射它的行均已保留，“enable”可以恢复它们。\n' "" "$in_set_disabled" \
    -- --file @hosts disable abc.test
again "  disable again: status 0" 0 $'没有开启的行映射 “abc.test”，没有任何改动。\n' "" = \
    -- --file @hosts disable abc.test
again "  enable brings them back" 0 $'“abc.test” 已重新开启。\n' "" "$in_set" \
    -- --file @hosts enable abc.test
again "  enable again: status 0" 0 $'“abc.test” 没有被关闭，没有任何改动。\n' "" = \
    -- --file @hosts enable abc.test
expect "disable: an invalid domain" "$in_set" 2 "" $'填写域名不正确!\n' = \
    -- --file @hosts disable "abc.test www.abc.test"

# A load's lines: CR LF, a blank line, a comment, no break after the last.
printf '%s' $'# from a file\r\n10.0.0.7 abc.test\r\n\r\n2001:db8::7\twww.abc.test # v6' \
    >"$scratch/staging.lines"
printf '%s' $'10.0.0.7 abc.test\n# fine\n10.0.0.256 www.abc.test\n' >"$scratch/address.lines"
printf '%s' $'10.0.0.7 abc.test\r\n#[off]10.0.0.8 www.abc.test\r\n' >"$scratch/marked.lines"
printf '%s' $'# a name alone\nabc.test\n' >"$scratch/alone.lines"
staging_lines=$(program_path "$scratch/staging.lines")
readonly staging_lines
# The lines loaded end as this program writes lines, whatever the file had.
readonly loaded_lines='#[off]# from a file'"$eol"'#[off]10.0.0.7 abc.test'"$eol"'#[off]'"$eol"$'#[off]2001:db8::7\twww.abc.test # v6'"$eol"
readonly loaded="$mapped"$'#[torvane-set staging off]\r\n'"$loaded_lines"$'#[torvane-set-end staging]\r\n'
expect "set load: the file's lines replace the set's" "$in_set" 0 \
    $'集合 “staging” 现在包含该文件的 2 个映射。\n' "" "$loaded" \
    -- --file @hosts set load staging "$staging_lines"
again "  the same lines again: status 0, nothing written" 0 \
    $'集合 “staging” 已经是这些行，没有任何改动。\n' "" = \
    -- --file @hosts set load staging "$staging_lines"
input="$scratch/staging.lines" expect "set load from standard input" "$in_set" 0 \
    $'集合 “staging” 现在包含该文件的 2 个映射。\n' "" "$loaded" -- --file @hosts set load staging -
input="$scratch/staging.lines" expect "set load makes a set that is missing, off" "$mapped" 0 \
    $'集合 “dev” 现在包含该文件的 2 个映射。\n' "" \
    "$mapped#[torvane-set dev off]$eol$loaded_lines#[torvane-set-end dev]$eol" \
    -- --file @hosts set load dev -
expect "set load: a line of a bad address, named by its number" "$in_set" 2 "" \
    $'文件的第 3 行被拒绝：填写IP不正确!未做任何更改。\n' = \
    -- --file @hosts set load staging "$(program_path "$scratch/address.lines")"
input="$scratch/marked.lines" expect "set load from standard input: a line with Torvane's mark" \
    "$in_set" 2 "" $'文件的第 2 行被拒绝：它含有 Torvane 自己的标记。未做任何更改。\n' = \
    -- --file @hosts set load staging -
input="$scratch/alone.lines" expect "set load from standard input: a name without an address" \
    "$in_set" 2 "" $'文件的第 2 行被拒绝：它不是把地址映射到名称的行。未做任何更改。\n' = \
    -- --file @hosts set load staging -
expect "set load of a file that is not there" "$in_set" 1 "" "*读取文件" = \
    -- --file @hosts set load staging "$(program_path "$scratch/none.lines")"

for name in "a b" $'a\nb' "a#b"; do
    expect "set name refused: $(printf '%q' "$name")" "$mapped" 2 "" \
        "“$name” 不是集合名称：集合名称只能包含字母、数字、“-”、“_”和“.”，最多 64 个字符。"$'\n' = \
        -- --file @hosts set add "$name" abc.test 10.0.0.1
done

# broken NAME BEFORE LINE WHAT: every set verb refuses, naming the line; add and list go on.
broken() {
    expect "broken sets, $1: refused at line $3" "$2" 2 "" \
        "hosts 文件中的集合在第 $3 行损坏：$4。未做任何更改。"$'\n' = -- --file @hosts set on s
    again "  add goes on" 0 $'增加域名成功!\n' "" "$2"$'10.0.0.9\tnew.test'"$eol" \
        -- --file @hosts add new.test 10.0.0.9
    again "  list goes on" 0 "*"$'10.0.0.9\tnew.test\n' "" = -- --file @hosts list
}
broken "a start without an end" $'127.0.0.1 localhost\n#[torvane-set s on]\n10.0.0.5 abc.test\n' 2 \
    "那里开始了一个集合，却没有结束"
broken "an end without a start" $'#[torvane-set-end s]\r\n' 1 "那里结束了一个从未开始的集合"
broken "one name started twice" \
    $'#[torvane-set s off]\n#[torvane-set-end s]\n#[torvane-set s on]\n#[torvane-set-end s]\n' 3 \
    "同名的集合在前面已经开始过"
broken "a set inside another" \
    $'#[torvane-set s on]\n#[torvane-set t on]\n#[torvane-set-end t]\n#[torvane-set-end s]\n' 2 \
    "一个集合在另一个集合内部开始"
broken "a marker inside a line" $'10.0.0.1 x.test #[torvane-set s on]\n' 1 "集合的标记出现在一行的中间"
expect "broken sets: set list refuses too" $'#[torvane-set-end s]\n' 2 "" \
    $'hosts 文件中的集合在第 1 行损坏：那里结束了一个从未开始的集合。未做任何更改。\n' = \
    -- --file @hosts set list

expect "list marks the lines of each set, on or off" "$sets_mixed" 0 \
    $'127.0.0.1\tlocalhost\n10.0.0.1\tabc.test www.abc.test\n10.0.0.5\tabc.test mail.test\t[set staging off]\n2001:db8::5\twww.abc.test\t[set staging off]\n10.0.0.2\tABC.Test\n10.0.0.4\tmail.test abc.test\n192.168.1.9\tabc.test\t[set dev off]\n' \
    "" = -- --file @hosts list
expect "list of a set that is on: its names, and the names left outside" "$in_set_on" 0 \
    $'127.0.0.1\tlocalhost\n10.0.0.1\twww.abc.test\n10.0.0.5\tabc.test\t[set staging on]\n' "" = \
    -- --file @hosts list
expect "json list: the set and whether it is on" "$in_set_on" 0 \
    '*{"line":3,"address":"10.0.0.1","names":["www.abc.test"]},{"line":5,"address":"10.0.0.5","names":["abc.test"],"set":"staging","on":true}]}'$'\n' \
    "" = -- --json --file @hosts list
expect "set list: each set, on or off, and how many names it maps" "$sets_mixed" 0 \
    $'staging\toff\t3\ndev\toff\t1\n' "" = -- --file @hosts set list
expect "json set list" "$sets_mixed" 0 \
    '*"code":"listed","sets":[{"name":"staging","on":false,"mappings":3,"line":6},{"name":"dev","on":false,"mappings":1,"line":15}]}'$'\n' \
    "" = -- --json --file @hosts set list
expect "set show: the set's lines as they are when on" "$sets_mixed" 0 \
    $'# staging\r\n\r\n10.0.0.5\tabc.test mail.test\r\n2001:db8::5 www.abc.test\r\n' "" = \
    -- --file @hosts set show staging
expect "set show of no such set" "$mapped" 2 "" "$no_staging" = -- --file @hosts set show staging

expect "check set on: the diff, nothing written" "$in_set" 3 \
    "*"$'\n@@ -1,5 +1,6 @@\n 127.0.0.1\tlocalhost\r\n-10.0.0.1\tabc.test www.abc.test\r\n-#[torvane-set staging off]\r\n-#[off]10.0.0.5\tabc.test\r\n+#[torvane-taken staging]10.0.0.1\tabc.test www.abc.test\r\n+10.0.0.1\twww.abc.test #[torvane-rest]\r\n+#[torvane-set staging on]\r\n+10.0.0.5\tabc.test\r\n #[torvane-set-end staging]\r\n' \
    "" = -- --check --file @hosts set on staging
check "  and starts no history" entries_are "hosts "
input="$scratch/staging.lines" expect "check set load from standard input: the diff" "$in_set" 3 \
    "*"$'\n-#[off]10.0.0.5\tabc.test\r\n+#[off]# from a file'"$eol" "" = \
    -- --check --file @hosts set load staging -
expect "check set off of a set that is off: status 0" "$in_set" 0 \
    $'集合 “staging” 已关闭。没有需要改动的内容。\n' "" = -- --check --file @hosts set off staging
check "  and starts no history" entries_are "hosts "
expect "check disable: refused input, status 2" "$in_set" 2 "" $'域名不能为空!\n' = \
    -- --check --file @hosts disable ""
expect "json set on: changed, its code, message and the lines before" "$in_set" 0 \
    '*"changed":true,"status":0,"code":"switched_on","message":"\u96c6\u5408 \u201cstaging\u201d \u5df2\u5f00\u542f\u3002","note":"","before":[{"line":2,"text":"10.0.0.1\tabc.test www.abc.test"},' \
    "" "$in_set_on" -- --json --file @hosts set on staging
check "  the command as the history names it" test "${out#'{"command":"set on",'}" != "$out"
code_of "set add" "$mapped" set_added set add staging abc.test 10.0.0.5
code_of "set add with --check" "$mapped" set_added --check set add staging abc.test 10.0.0.5
code_of "set add in effect" "$in_set" in_effect set add staging abc.test 10.0.0.5
code_of "set remove" "$in_set" set_removed set remove staging abc.test
code_of "set remove of a name it does not map" "$in_set" not_present set remove staging x.abc.test
code_of "set load" "$in_set" set_loaded set load staging "$staging_lines"
code_of "set on" "$in_set" switched_on set on staging
code_of "set use" "$in_set" switched_on set use staging
code_of "set off" "$in_set_on" switched_off set off staging
code_of "set delete" "$in_set" set_deleted set delete staging
code_of "set delete of no such set" "$mapped" not_present set delete staging
code_of "disable" "$in_set" disabled disable abc.test
code_of "enable" "$in_set_disabled" enabled enable abc.test
code_of "enable of a name that is not off" "$in_set" not_present enable abc.test
code_of "set on of no such set" "$mapped" no_such_set set on staging
code_of "a set name with a space" "$mapped" refused_set_name set on "a b"
code_of "broken sets" $'#[torvane-set-end s]\n' broken_sets set on s
code_of "a refused line of a load" "$in_set" refused_line set load staging \
    "$(program_path "$scratch/address.lines")"
code_of "a line changed by hand" "$in_set_changed" set_conflict set off staging

# Each change in the history as typed, newest first; what changed nothing is not there.
readonly set_changes=(
    "set add staging abc.test 10.0.0.5" "set on staging" "set on staging" "disable abc.test"
    "enable abc.test" "set load staging -" "set use staging" "set off staging" "set delete staging"
)
fresh "$mapped"
for change in "${set_changes[@]}"; do
    read -ra words <<<"$change"
    input="$scratch/staging.lines" run_in_folder --file @hosts "${words[@]}"
done
check "  after them all the file is as before, byte for byte" file_is "$mapped"
run_in_folder --file @hosts history
history_commands() {
    local number command
    listed=""
    while IFS=$'\t' read -r number _ _ command _; do
        [[ "$number" =~ ^[0-9]+$ ]] && listed+="$number $command|"
    done <<<"$out"
    [[ "$status" == 0 && "$listed" == "$1" ]]
}
check "history lists each change of the sets as typed, newest first" history_commands \
    "7 set delete staging|6 set off staging|5 set load staging -|4 enable abc.test|3 disable abc.test|2 set on staging|1 set add staging abc.test 10.0.0.5|" ||
    say "    listed: $listed"
again "undo reverts the newest, the set back as it was" 0 $'已撤销更改 7。\n' "" \
    "$mapped#[torvane-set staging off]$eol${loaded_lines}#[torvane-set-end staging]$eol" \
    -- --file @hosts undo

step "reset and restore"
# The stock text of the system: on Linux with the machine's own names where it has them.
stock_layout() {
    if ((windows)); then
        stock_hosts_layout "$1"
    else
        linux_stock_hosts_layout "$1" "$(awk 'NR == 20 && /^127\.0\.1\.1 /' "$1")"
    fi
}
kept_is() {
    local bytes
    read_bytes bytes "$folder/hosts.torvane-before-reset" && [[ "$bytes" == "$1" ]]
}
run "$mixed" --file @hosts reset
reset_said_so() { [[ "$status" == 0 && "$out" == $'初始化解析成功!\n' && -z "$err" ]]; }
check "reset says so" reset_said_so || show
check "reset writes the stock text" stock_layout "$folder/hosts"
check "reset keeps the file it replaced beside it, byte for byte" kept_is "$mixed"
check "  and leaves nothing else but the history" entries_are \
    "hosts hosts.torvane-before-reset hosts.torvane-history "
read_bytes stock "$folder/hosts"
again "a mapping added after the reset" 0 $'增加域名成功!\n' "" \
    "$stock"$'10.0.0.7\tlater.test'"$eol" -- --file @hosts add later.test 10.0.0.7
again "restore puts the file before the reset back, byte for byte" 0 \
    $'已恢复初始化之前的 hosts 文件。\n' "" "$mixed" -- --file @hosts restore
check "  the copy stays" kept_is "$mixed"
again "a second reset" 0 $'初始化解析成功!\n' "" "$stock" -- --file @hosts reset
again "  and a restore after it" 0 $'已恢复初始化之前的 hosts 文件。\n' "" "$mixed" \
    -- --file @hosts restore
expect "restore with nothing kept says so and changes nothing" "$mixed" 1 "" \
    "*没有可以恢复的内容" = -- --file @hosts restore
run @missing --file @hosts reset
check "a reset of a missing file keeps nothing but the history" entries_are \
    "hosts hosts.torvane-history "
again "  and a restore after it says that nothing was kept" 1 "" "*没有可以恢复的内容" = \
    -- --file @hosts restore
run $'first\n' --file @hosts reset
again "one generation: the next reset keeps what the first wrote" 0 $'初始化解析成功!\n' "" \
    "$stock" -- --file @hosts reset
check "  the copy is the file before the second reset" kept_is "$stock"

step "usage errors change nothing"
usage() { # NAME ARGS...
    local name="$1"
    shift
    expect "usage: $name" "$mixed" 64 "" "*用法：torvane-hosts [--file 路径] [--check] [--json] add 域名 IP地址" = \
        -- "$@"
}
usage "no arguments"
usage "no command" --file @hosts
usage "--file without a path" --file
usage "--file with an empty path" --file "" list
usage "an unknown command" --file @hosts delete abc.test
usage "a command in capitals" --file @hosts LIST
usage "an unknown option" --verbose --file @hosts list
usage "--file twice" --file @hosts --file @hosts list
usage "--file after the command" list --file @hosts
usage "add with one argument" --file @hosts add abc.test
usage "add with three arguments" --file @hosts add abc.test 10.0.0.1 extra
usage "remove without a domain" --file @hosts remove
usage "list with an argument" --file @hosts list all
usage "reset with an argument" --file @hosts reset now
usage "restore with an argument" --file @hosts restore now
usage "--help with a command" --help list
usage "--version with --file" --version --file @hosts
usage "--check twice" --check --check @hosts reset
usage "--json twice" --json --file @hosts --json list
usage "--check with list" --check --file @hosts list
usage "--check after the command" --file @hosts reset --check

step "help and version"
help_printed() {
    [[ "$status" == 0 && -z "$err" && "$out" == "用法：torvane-hosts [--file 路径] [--check] [--json] add 域名 IP地址"* &&
        "$out" == *"退出状态："* ]]
}
version_printed() {
    local version=$'^torvane-hosts [0-9]+\\.[0-9]+\\.[0-9]+\n$'
    [[ "$status" == 0 && -z "$err" && "$out" =~ $version ]]
}
run "$mixed" --help
check "--help prints the usage on standard output" help_printed || show
run "$mixed" --version
check "--version prints the version" version_printed || show

if ((!windows)); then
    step "standard output that cannot be written (/dev/full)"
    mkdir "$scratch/full"
    printf '%s' "$mixed" >"$scratch/full/hosts"
    "$program" --file "$scratch/full/hosts" list >/dev/full 2>"$scratch/full.err"
    status=$?
    read_bytes err "$scratch/full.err"
    check "list fails when its list cannot be written (status $status)" \
        test "$status" == 1 -a "$err" == $'无法写出结果：标准输出不可写。\n'
    "$program" --file "$scratch/full/hosts" --check remove abc.test >/dev/full 2>"$scratch/full.err"
    status=$?
    check "a dry run fails when its diff cannot be written (status $status)" test "$status" == 1
    "$program" --file "$scratch/full/hosts" remove abc.test >/dev/full 2>"$scratch/full.err"
    status=$?
    read_bytes bytes "$scratch/full/hosts"
    check "a remove whose message cannot be written is done all the same (status $status)" \
        test "$status" == 0 -a "$bytes" == "$removed" -a ! -s "$scratch/full.err"
fi

if ((!windows)) && command -v patch >/dev/null; then
    step "the dry run's diff is the change: patch makes of the file what the change makes"
    # patched NAME BEFORE ARGS...: the diff of --check ARGS applied to a copy of BEFORE equals
    # the file after ARGS.
    patched() {
        local name="$1" before="$2"
        shift 2
        run "$before" --check "$@"
        cp "$folder/hosts" "$folder.copy"
        printf '%s' "$out" >"$folder.diff"
        run_in_folder "$@"
        check "$name" patch -s --binary "$folder.copy" "$folder.diff"
        check "  the same bytes" cmp -s "$folder.copy" "$folder/hosts"
    }
    patched "an add that takes the name off lines" "$mixed" --file @hosts add abc.test 10.0.0.2
    patched "an add after a last line without a break" $'10.0.0.1 abc.test\n# end' \
        --file @hosts add abc.test 10.0.0.2
    patched "a remove" "$mixed" --file @hosts remove abc.test
    patched "a remove of the last line" $'10.0.0.1 x.test\n10.0.0.1 abc.test' \
        --file @hosts remove abc.test
    patched "a reset" "$mixed" --file @hosts reset
    long=$(for i in $(seq 1 300); do printf '10.1.%d.%d\tn%d.test\n' $((i / 200)) $((i % 200)) "$i"; done)
    patched "a remove in a long file" "$long"$'\n'"$long" --file @hosts remove n150.test
fi

step "languages: English outside Chinese locales, as glibc chooses the language"
# speaks NAME LANGUAGE ENV...: with only ENV of the locale's variables set, each message comes
# in LANGUAGE (en or zh). On Windows the interface language decides, which Wine takes from LANG.
speaks() {
    local name="$1" language="$2" ok=1 said
    shift 2
    local clean=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@")
    ((windows)) && clean+=(wine)
    # case ARGS... -- WANTED_ENGLISH WANTED_CHINESE: the first line that the program says.
    said_is() {
        local args=() arg
        while [[ "$1" != -- ]]; do
            arg=$1
            [[ "$arg" == @hosts ]] && arg=$(program_path "$folder/hosts")
            args+=("$arg")
            shift
        done
        shift
        local want=$1
        [[ "$language" == zh ]] && want=$2
        "${clean[@]}" "$program" "${args[@]}" >"$folder.out" 2>"$folder.err" </dev/null
        read_output out "$folder.out"
        read_output err "$folder.err"
        said="${out}${err}"
        said=${said%%$'\n'*}
        matches "$said" "$want" || { say "    $name: '${args[*]}' said '$said'"; ok=0; }
    }
    run "$local_only" list
    said_is --file @hosts add abc.test 10.0.0.1 -- "The mapping was added!" "增加域名成功!"
    said_is --file @hosts add abc.test 10.0.0.1 -- \
        'The domain "abc.test" already points to 10.0.0.1 in the hosts file; nothing was changed.' \
        "hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。"
    said_is --file @hosts add abc.test 256.1.1.1 -- "The IP address is not valid!" "填写IP不正确!"
    said_is --file @hosts add ab.test 10.0.0.1 -- "The domain is not valid!" "填写域名不正确!"
    said_is --file @hosts remove x.test -- \
        'No line of the hosts file names the domain "x.test"; nothing was changed.' \
        "hosts 文件中没有域名“x.test”，没有任何改动。"
    said_is --file @hosts/none add abc.test 10.0.0.1 -- '*Writing the file "' '*写入文件“'
    said_is --file @hosts restore -- "*Nothing to restore: the copy kept before a reset, " \
        "*没有可以恢复的内容：找不到初始化之前保存的"
    said_is frobnicate -- 'Unknown command "frobnicate".' "未知的命令“frobnicate”。"
    said_is --file @hosts add abc.test fe80::1%eth0 -- \
        'The IP address is not valid: an IPv6 address cannot have a zone index ("%eth0"); the system'"'"'s resolver skips such a line.' \
        "填写IP不正确：IPv6 地址不能带区域索引（“%eth0”），系统的解析器会跳过这样的行。"
    said_is --file @hosts add abc.test "" -- "The IP address must not be empty!" "IP不能为空!"
    said_is --file @hosts --file @hosts list -- 'The option "--file" can be given once only.' \
        "选项“--file”只能给出一次。"
    said_is --bogus list -- 'Unknown option "--bogus" (options go before the command).' \
        "未知的选项“--bogus”（选项要写在命令之前）。"
    said_is add abc.test -- \
        'The command "add" takes 2 arguments (DOMAIN ADDRESS), but 1 were given.' \
        "命令“add”需要 2 个参数（域名 IP地址），但给出了 1 个。"
    said_is --check list -- 'The option "--check" is for add, remove, reset, restore and undo only.' \
        "选项“--check”只用于 add、remove、reset、restore 和 undo。"
    said_is --file @hosts reset -- "The hosts file was reset!" "初始化解析成功!"
    said_is --check --file @hosts reset -- \
        "The hosts file holds the stock content already; nothing was changed." \
        "hosts 文件已是默认内容，没有任何改动。"
    said_is --file @hosts restore -- "The hosts file from before the reset is back." \
        "已恢复初始化之前的 hosts 文件。"
    said_is --help -- "*Usage: torvane-hosts [--file PATH]" "*用法：torvane-hosts [--file 路径]"
    check "$name: $language" test "$ok" == 1
}
if ((windows)); then
    speaks "LANG=en_US.UTF-8" en LANG=en_US.UTF-8
    speaks "LANG=zh_CN.UTF-8" zh LANG=zh_CN.UTF-8
else
    speaks "LANG=en_US.UTF-8" en LANG=en_US.UTF-8
    speaks "LANG=de_DE.UTF-8, which Torvane has no catalog for" en LANG=de_DE.UTF-8
    speaks "LANG=C" en LANG=C
    speaks "LANG=C.UTF-8" en LANG=C.UTF-8
    speaks "LC_ALL=POSIX" en LC_ALL=POSIX
    speaks "a locale that is not installed" en LANG=xx_YY.UTF-8
    speaks "no locale at all" en
    speaks "LANGUAGE=zh under C, where glibc reads no LANGUAGE" en LANGUAGE=zh LANG=C
    speaks "LC_ALL=en_US.UTF-8 over LANG=zh_CN.UTF-8" en LC_ALL=en_US.UTF-8 LANG=zh_CN.UTF-8
    speaks "LANG=zh_CN.UTF-8" zh LANG=zh_CN.UTF-8
    speaks "LANG=zh_TW.UTF-8" zh LANG=zh_TW.UTF-8
    speaks "LC_MESSAGES=zh_CN.UTF-8 under LANG=en_US.UTF-8" zh LANG=en_US.UTF-8 \
        LC_MESSAGES=zh_CN.UTF-8
    speaks "LANGUAGE=zh_TW:en under LANG=en_US.UTF-8" zh LANGUAGE=zh_TW:en LANG=en_US.UTF-8
fi

if ((windows)); then
    step "Windows: a file that cannot be written, a console"
    # Wine grants every program administrator rights, so the file is refused by its read-only
    # attribute; the status and the untouched file are what counts.
    read_only() { # NAME ARGS...
        local name="$1"
        shift
        mkdir "$scratch/read-only"
        printf '%s' "$mixed" >"$scratch/read-only/hosts"
        chmod a-w "$scratch/read-only/hosts"
        wine "$program" --file "$(program_path "$scratch/read-only/hosts")" "$@" \
            >"$scratch/read-only.out" 2>"$scratch/read-only.err" </dev/null
        status=$?
        read_output err "$scratch/read-only.err"
        local bytes
        read_bytes bytes "$scratch/read-only/hosts"
        check "$name: status 1, the file named, nothing changed (status $status)" \
            test "$status" == 1 -a "$bytes" == "$mixed" -a \
            "$(find "$scratch/read-only" -mindepth 1 | wc -l)" == 1
        [[ "$err" == *"写入文件“Z:"*"hosts”失败"* ]] || fail "$name: the message ($err)"
        rm -rf "$scratch/read-only"
    }
    read_only "add to a read-only file" add new.test 10.0.0.1
    read_only "remove from a read-only file" remove abc.test
    read_only "reset of a read-only file" reset

    # A console shows the text through WriteConsoleW whatever its code page: under the code
    # page 1252, which has no Chinese, the terminal still gets it (as UTF-8, from Wine).
    command -v script >/dev/null || cannot_run "'script' is not installed (util-linux)"
    # The interface language Chinese (Wine takes it from LC_MESSAGES), the code page 1252.
    env -u LC_ALL LANG=C.UTF-8 LC_MESSAGES=zh_CN.UTF-8 timeout 60 \
        script -qec "wine $(printf '%q' "$program") bogus" /dev/null </dev/null >"$scratch/console"
    read_bytes console "$scratch/console"
    check "a console shows the Chinese text under the code page 1252" \
        test "${console/未知的命令“bogus”。/}" != "$console"
fi

((failures == 0))
