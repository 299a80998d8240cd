#!/usr/bin/env bash
# The bash completion of torvane-hosts as bash runs it: the completion function gets the words
# typed so far and must offer the options and commands that fit, file names after --file,
# after "remove" and "disable" the names that the hosts file maps (read with the program's own
# list), after "enable" those that "disable" took off, after "undo" and "history show" the
# numbers of the changes in the file's history (read with the program's own history), and
# after "set" its verbs, the file's sets (read with "set list"), a file to load and the names
# of a set.
#
# Usage: bash_completion_test.sh PROGRAM   (the built torvane-hosts, put first on PATH)

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

program=$(realpath "${1:?usage: bash_completion_test.sh PROGRAM}")
scratch=$(mktemp -d -t torvane-completion.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$program" "$scratch/bin/torvane-hosts"
PATH="$scratch/bin:$PATH"
# shellcheck source=../torvane-hosts.bash-completion
source "$(dirname "${BASH_SOURCE[0]}")/../torvane-hosts.bash-completion" || exit 1

printf '# names\r\n127.0.0.1 localhost\r\n10.0.0.1\tweb.test www.test # two\r\n' >"$scratch/hosts"
touch "$scratch/hosts.old"
# Three changes, the last an undo, and then one made outside Torvane, which history names on a
# line of its own.
printf '127.0.0.1 localhost\n' >"$scratch/changed"
torvane-hosts --file "$scratch/changed" add one.test 192.0.2.1 >/dev/null &&
    torvane-hosts --file "$scratch/changed" add two.test 192.0.2.2 >/dev/null &&
    torvane-hosts --file "$scratch/changed" undo >/dev/null || exit 1
echo '192.0.2.3 by.hand.test' >>"$scratch/changed"
# Two sets: staging on, which takes www.test from the line of web.test, and dev off; cdn.test
# turned off by disable, img.test left on beside it. Then a set's start without its end.
printf '127.0.0.1 localhost\n10.0.0.1\tweb.test www.test\n10.0.0.2 cdn.test img.test # two\n' \
    >"$scratch/sets"
sets=(torvane-hosts --file "$scratch/sets")
"${sets[@]}" set add staging www.test 10.0.0.5 >/dev/null &&
    "${sets[@]}" set add staging api.test 10.0.0.6 >/dev/null &&
    "${sets[@]}" set add dev dev.test 10.0.0.9 >/dev/null &&
    "${sets[@]}" set on staging >/dev/null &&
    "${sets[@]}" disable cdn.test >/dev/null || exit 1
printf '#[torvane-set staging on]\n10.0.0.5 www.test\n' >"$scratch/broken"

# offers "WORD WORD ..." EXPECTED: the words typed, the last one being completed.
offers() {
    read -r -a COMP_WORDS <<<"$1"
    [[ "$1" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _torvane_hosts
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    local want
    want=$(printf '%s\n' $2 | sort | tr '\n' ' ')
    [[ "$got" == "$want" ]] || { say "    offered: $got"; return 1; }
}

check "the options and commands first" offers "torvane-hosts " \
    "--file --check --json --help --version add remove list reset restore history undo set
    disable enable"
check "commands by their start" offers "torvane-hosts re" "remove reset restore"
check "history by its start" offers "torvane-hosts h" "history"
check "options by their start" offers "torvane-hosts --" "--file --check --json --help --version"
check "file names after --file" offers "torvane-hosts --file $scratch/hos" \
    "$scratch/hosts $scratch/hosts.old"
check "the other options and the commands after --file PATH" \
    offers "torvane-hosts --file $scratch/hosts " \
    "--check --json add remove list reset restore history undo set disable enable"
check "no list nor history after --check, and each option once" \
    offers "torvane-hosts --check --file $scratch/hosts " \
    "--json add remove reset restore undo set disable enable"
check "the mapped names after the options and remove" \
    offers "torvane-hosts --json --file $scratch/hosts --check remove w" "web.test www.test"
check "the mapped names after remove" \
    offers "torvane-hosts --file $scratch/hosts remove " "localhost web.test www.test"
check "the mapped names by their start" \
    offers "torvane-hosts --file $scratch/hosts remove ww" "www.test"
check "nothing after list" offers "torvane-hosts --file $scratch/hosts list " ""
check "nothing more after remove DOMAIN" \
    offers "torvane-hosts --file $scratch/hosts remove web.test " ""
check "show after history" offers "torvane-hosts --file $scratch/changed history " "show"
check "the numbers of the changes after history show" \
    offers "torvane-hosts --file $scratch/changed history show " "1 2 3"
check "the numbers of the changes after the options and undo" \
    offers "torvane-hosts --json --file $scratch/changed --check undo " "1 2 3"
check "no number where the file has no history" \
    offers "torvane-hosts --file $scratch/hosts undo " ""
check "nothing more after history show N" \
    offers "torvane-hosts --file $scratch/changed history show 2 " ""
check "nothing more after undo N" offers "torvane-hosts --file $scratch/changed undo 2 " ""
check "the verbs after set" offers "torvane-hosts --file $scratch/sets set " \
    "add remove load on off use delete list show"
check "no list nor show after --check set" \
    offers "torvane-hosts --check set " "add remove load on off use delete"
for verb in on off use delete show remove add load; do
    check "the sets after set $verb" offers "torvane-hosts --file $scratch/sets set $verb " \
        "dev staging"
done
check "the sets by their start, after the options" \
    offers "torvane-hosts --json --file $scratch/sets --check set on st" "staging"
check "no set where the markers are broken" \
    offers "torvane-hosts --file $scratch/broken set on " ""
check "nothing after set list" offers "torvane-hosts --file $scratch/sets set list " ""
check "nothing more after set on NAME" offers "torvane-hosts --file $scratch/sets set on dev " ""
check "file names after set load NAME" \
    offers "torvane-hosts --file $scratch/sets set load staging $scratch/hos" \
    "$scratch/hosts $scratch/hosts.old"
check "the set's names after set remove NAME" \
    offers "torvane-hosts --file $scratch/sets set remove staging " "api.test www.test"
for command in remove disable; do
    check "the names that are on after $command, not those of a set that is off" \
        offers "torvane-hosts --file $scratch/sets $command " \
        "localhost web.test img.test www.test api.test"
done
check "the names that disable took off after enable" \
    offers "torvane-hosts --file $scratch/sets enable " "cdn.test"
check "no name after enable where nothing was turned off" \
    offers "torvane-hosts --file $scratch/hosts enable " ""

((failures == 0))
