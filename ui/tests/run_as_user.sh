#!/usr/bin/env bash
# Runs a window test program as an unprivileged user (nobody) in a private mount namespace
# whose /etc/hosts is a root-owned file of the test's own, so that writing the hosts file
# fails for lack of rights as it does on a desktop, and the machine's own file is never near.
# Needs root; without it the test is skipped, or fails when CI is set.
# Usage: run_as_user.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
program=$1
shift
if [[ $(id -u) != 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "run_as_user: needs root for a private mount namespace"
    [[ -n "${CI:-}" ]] && exit 1
    exit 77
fi
tmp=$(mktemp -d -t torvane-user-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# The build folder may be closed to other users; the program goes where nobody can reach it,
# and runs in its home.
install -m 755 "$program" "$tmp/"
# LeakSanitizer reads its suppressions as that user too.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
    install -m 644 "${BASH_REMATCH[1]}" "$tmp/lsan.supp"
    LSAN_OPTIONS=${LSAN_OPTIONS/${BASH_REMATCH[1]}/$tmp/lsan.supp}
    export LSAN_OPTIONS
fi
printf '127.0.0.1\tlocalhost\n' >"$tmp/hosts"
chmod 644 "$tmp/hosts"
mkdir "$tmp/home"
chown 65534:65534 "$tmp/home"
chmod 755 "$tmp"
unshare -m --propagation private bash -c '
    mount --bind "$1/hosts" /etc/hosts || exit 1
    tmp=$1 name=$2
    shift 2
    exec setpriv --reuid=65534 --regid=65534 --clear-groups env --chdir="$tmp/home" \
        HOME="$tmp/home" XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen "$tmp/$name" "$@"
' _ "$tmp" "$(basename "$program")" "$@"
