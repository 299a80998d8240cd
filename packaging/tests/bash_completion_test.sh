#!/usr/bin/env bash
# The bash completion of torvane-hosts as bash runs it: the completion function gets the words
# typed so far and must offer the options and commands that fit, file names after --file and,
# after "remove", the names that the hosts file maps (read with the program's own list).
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

check "the options and commands first" \
    offers "torvane-hosts " "--file --check --json --help --version add remove list reset restore"
check "commands by their start" offers "torvane-hosts re" "remove reset restore"
check "options by their start" offers "torvane-hosts --" "--file --check --json --help --version"
check "file names after --file" offers "torvane-hosts --file $scratch/hos" \
    "$scratch/hosts $scratch/hosts.old"
check "the other options and the commands after --file PATH" \
    offers "torvane-hosts --file $scratch/hosts " "--check --json add remove list reset restore"
check "no list after --check, and each option once" \
    offers "torvane-hosts --check --file $scratch/hosts " "--json add remove reset restore"
check "the mapped names after the options and remove" \
    offers "torvane-hosts --json --file $scratch/hosts --check remove w" "web.test www.test"
check "the mapped names after remove" \
    offers "torvane-hosts --file $scratch/hosts remove " "localhost web.test www.test"
check "the mapped names by their start" \
    offers "torvane-hosts --file $scratch/hosts remove ww" "www.test"
check "nothing after list" offers "torvane-hosts --file $scratch/hosts list " ""
check "nothing more after remove DOMAIN" \
    offers "torvane-hosts --file $scratch/hosts remove web.test " ""

((failures == 0))
