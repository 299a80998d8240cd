#!/usr/bin/env bash
# Writes of torvane-hosts that fail: a hosts file bind-mounted read-only over itself, in a
# private mount namespace, refuses every change for root too. Each command must end with
# status 1, name the file and the reason on standard error, print nothing on standard output,
# and leave the file's bytes and its folder as they were; an add or a remove that has nothing
# to change succeeds without writing.
#
# Usage: cli_faults_test.sh PROGRAM
# Needs root (mount namespaces); where it cannot run it exits 77, or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

program=$(realpath "${1:?usage: cli_faults_test.sh PROGRAM}")

if [[ "${TORVANE_CLI_FAULTS_INSIDE:-}" != 1 ]]; then
    [[ "$(id -u)" == 0 ]] || cannot_run "needs root for a private mount namespace"
    unshare -m true 2>/dev/null || cannot_run "'unshare -m' is refused here"
    TORVANE_CLI_FAULTS_INSIDE=1 exec unshare -m --propagation private bash "$0" "$program"
fi

# --- Inside the private mount namespace --------------------------------------------------------
scratch=$(mktemp -d -t torvane-cli-faults.XXXXXX)
trap 'umount "$scratch/hosts" 2>/dev/null; rm -rf "$scratch" "$scratch".*' EXIT
# The messages of a Chinese user.
compile_locales "$scratch.locale" zh_CN
export LOCPATH="$scratch.locale"
printf '# test\r\n127.0.0.1\tlocalhost\r\n10.0.0.1\tabc.test\r\n' >"$scratch.before"
cp "$scratch.before" "$scratch/hosts"
# What a reset keeps beside the file, so that restore reaches the write.
printf 'kept\r\n' >"$scratch/hosts.torvane-before-reset"
mount --bind "$scratch/hosts" "$scratch/hosts" &&
    mount -o remount,bind,ro "$scratch/hosts" || give_up "read-only bind mount of the hosts file"

listing() { find "$scratch" -mindepth 1 -printf '%f %s\n' | sort; }
readonly folder_before=$(listing)

fails_whole() { # NAME ARGS...
    local name="$1"
    shift
    LC_ALL=zh_CN.UTF-8 "$program" --file "$scratch/hosts" "$@" >"$scratch.out" 2>"$scratch.err"
    local status=$?
    local err
    err=$(cat "$scratch.err")
    check "$name: status 1 (got $status)" test "$status" == 1
    check "$name: nothing on standard output" test ! -s "$scratch.out"
    check "$name: the file and the reason on standard error" \
        grep -qF "写入文件“$scratch/hosts”失败" "$scratch.err"
    [[ "$err" == *"（$reason）"* ]] || fail "$name: the reason is named, as the system says it ($err)"
    check "$name: the file is unchanged" cmp -s "$scratch/hosts" "$scratch.before"
    check "$name: the folder is as it was" test "$(listing)" == "$folder_before"
}

# The system's own words for the reason, in the locale's language: those of touch(1) after
# its last ": ".
reason=$(LC_ALL=zh_CN.UTF-8 touch "$scratch/hosts" 2>&1)
reason=${reason##*: }
readonly reason
fails_whole "add" add new.test 10.0.0.2
fails_whole "remove" remove abc.test
fails_whole "reset" reset
fails_whole "restore" restore

# What needs no write succeeds on the read-only file all the same.
needs_no_write() { # NAME OUT ARGS...
    local name="$1" want="$2"
    shift 2
    LC_ALL=zh_CN.UTF-8 "$program" --file "$scratch/hosts" "$@" >"$scratch.out" 2>"$scratch.err"
    local status=$?
    check "$name: status 0 (got $status), it says so" \
        test "$status" == 0 -a "$(cat "$scratch.out")" == "$want" -a ! -s "$scratch.err"
    check "$name: the file is unchanged" cmp -s "$scratch/hosts" "$scratch.before"
}
needs_no_write "an add whose mapping takes effect" \
    "hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。" add abc.test 10.0.0.1
needs_no_write "a remove of a name that no line has" \
    "hosts 文件中没有域名“new.test”，没有任何改动。" remove new.test

((failures == 0))
