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
    local before="$1"
    shift
    case_number=$((case_number + 1))
    folder="$scratch/$case_number"
    mkdir "$folder"
    [[ "$before" == @missing ]] || printf '%s' "$before" >"$folder/hosts"
    run_in_folder "$@"
}

# Runs the program with ARGS (@hosts: the case's file) in the current case's folder.
run_in_folder() {
    local args=() arg
    for arg in "$@"; do
        [[ "$arg" == @hosts ]] && arg=$(program_path "$folder/hosts")
        args+=("$arg")
    done
    local runner=()
    ((windows)) && runner=(wine)
    "${runner[@]}" "$program" "${args[@]}" >"$folder.out" 2>"$folder.err" </dev/null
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
