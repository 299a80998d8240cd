#!/usr/bin/env bash
# torvane-hosts as a user without rights to the system's hosts file: a change that its own
# attempt cannot make goes to the privileged writer through pkexec, and the program reports the
# writer's answer. A stand-in for pkexec, first on PATH, records its arguments and standard
# input and answers as the real one would (the real pkexec with polkitd is tested with the
# package, packaging/tests/polkit_cli_e2e.sh and polkit_terminal_e2e.sh). The program runs
# without a controlling terminal, but for one case at a pseudo-terminal with a stand-in for
# polkit's text agent.
#
# Runs the program as nobody in a private mount namespace in which /etc is an overlay (so that
# even a file beside /etc/hosts stays in the namespace) and /etc/hosts a root-owned 0644 file of
# the test's own. The program runs from a copy of the build's layout, cli/ beside writer/.
#
# Usage: cli_rights_test.sh PROGRAM WRITER
# Needs root; where it cannot run it exits 77, or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

readonly test_uid=65534
readonly installed_writer=/usr/libexec/torvane/torvane-hosts-write

if [[ "${TORVANE_CLI_RIGHTS_INSIDE:-}" != 1 ]]; then
    program=$(realpath "${1:?usage: cli_rights_test.sh PROGRAM WRITER}")
    writer=$(realpath "${2:?usage: cli_rights_test.sh PROGRAM WRITER}")
    [[ "$(id -u)" == 0 ]] || cannot_run "needs root for a private mount namespace"
    unshare -m true 2>/dev/null || cannot_run "'unshare -m' is refused here"
    command -v setpriv >/dev/null || cannot_run "'setpriv' is not installed (util-linux)"
    grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null ||
        cannot_run "the kernel has no overlay file system"
    hosts_before=$(sha256sum /etc/hosts)
    names_before=$(e2e_hosts_names_in_etc)
    scratch=$(mktemp -d -t torvane-cli-rights.XXXXXX)
    chmod 755 "$scratch"
    # The build folder may be closed to other users.
    install -D -m 755 "$program" "$scratch/build/cli/torvane-hosts"
    install -D -m 755 "$writer" "$scratch/build/writer/torvane-hosts-write"
    # The catalogs lie beside the programs, as in the build folder and the package.
    catalog="$(dirname "$program")/../share/locale/zh/LC_MESSAGES/torvane.mo"
    install -D -m 644 "$catalog" "$scratch/build/share/locale/zh/LC_MESSAGES/torvane.mo"
    install -D -m 644 "$catalog" "$scratch/share/locale/zh/LC_MESSAGES/torvane.mo"
    install -D -m 755 "$program" "$scratch/alone/torvane-hosts"
    TORVANE_CLI_RIGHTS_INSIDE=1 unshare -m --propagation private bash "$0" "$scratch"
    status=$?
    if [[ "$(sha256sum /etc/hosts)" != "$hosts_before" ]]; then
        say "FAIL: the machine's own /etc/hosts changed"
        status=1
    elif [[ "$(e2e_hosts_names_in_etc)" != "$names_before" ]]; then
        say "FAIL: the test left files beside the machine's own /etc/hosts"
        status=1
    fi
    rm -rf "$scratch"
    exit "$status"
fi

# --- Inside the private mount namespace --------------------------------------------------------
scratch="$1"
mkdir -p "$scratch/overlay/upper" "$scratch/overlay/work"
mount -t overlay overlay \
    -o "lowerdir=/etc,upperdir=$scratch/overlay/upper,workdir=$scratch/overlay/work" /etc ||
    give_up "an overlay on /etc"
[[ "$(stat -f -c %T /etc)" == overlayfs ]] || give_up "/etc is the overlay"

readonly program="$scratch/build/cli/torvane-hosts"
readonly initial=$'127.0.0.1\tlocalhost\n10.0.0.9\tgone.test\n'
# The writer pkexec is handed: the installed one where there is one, else the build's.
expected_writer="$scratch/build/writer/torvane-hosts-write"
[[ -x "$installed_writer" ]] && expected_writer=$installed_writer

# The stand-in: records each run's arguments, takes pkexec's option off them, then runs the
# commands of $fake/then.
fake="$scratch/fake"
mkdir -p "$fake/bin"
cat >"$fake/bin/pkexec" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$fake/args"
[ "\$1" = --disable-internal-agent ] && shift
cat >"$fake/stdin"
. "$fake/then"
EOF
# polkit's text agent: records that it started.
cat >"$fake/bin/pkttyagent" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$fake/agent"
EOF
chmod 755 "$fake/bin/pkexec" "$fake/bin/pkttyagent"
chown "$test_uid" "$fake"

fresh_hosts() {
    printf '%s' "$initial" >/etc/hosts
    chown root:root /etc/hosts
    chmod 644 /etc/hosts
    rm -f "$fake/args" "$fake/stdin" "$fake/agent"
}

# then_do SHELL: what the stand-in does after recording.
then_do() { printf '%s\n' "$1" >"$fake/then"; }
answering() { then_do "printf '%s' '$1'"; }

# The program runs as the test user and starts in the scratch folder: the build folder, the
# test's working folder, may be closed to the test user.
set_run_as "$test_uid" "$test_uid" "$scratch"
# A Chinese user's messages; an English user's come in a step of their own.
compile_locales "$scratch/locale" zh_CN
user_env=("${run_as[@]}" env -i PATH="$fake/bin:/usr/bin:/bin" LOCPATH="$scratch/locale"
    LANG=zh_CN.UTF-8)

# as_user PROGRAM ARGS...: without a controlling terminal; sets status, out and err.
as_user() {
    setsid --wait "${user_env[@]}" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

recorded() { cat "$fake/$1" 2>/dev/null; }
hosts_unchanged() { [[ "$(cat /etc/hosts; printf .)" == "$initial." ]]; }

show() { say "    status $status; stdout: $(printf '%q' "$out"); stderr: $(printf '%q' "$err")"; }

# handed NAME REQUEST ANSWER STATUS OUT ARGS...: the command goes to pkexec with the writer and
# REQUEST on its standard input, once, pkexec's own text agent left out; the stand-in's ANSWER
# gives STATUS and OUT.
handed() {
    local name="$1" request="$2" answer="$3" want_status="$4" want_out="$5"
    shift 5
    fresh_hosts
    answering "$answer"
    as_user "$program" "$@"
    local ok=1
    [[ "$status" == "$want_status" && "$out" == "$want_out" && -z "$err" ]] || ok=0
    [[ "$(recorded args)" == "--disable-internal-agent"$'\n'"$expected_writer" &&
        "$(recorded stdin)" == "8:language,2:zh,$request" ]] || ok=0
    hosts_unchanged || ok=0
    if ((ok)); then pass "$name"; else
        fail "$name"
        show
        say "    pkexec got: $(recorded args | tr '\n' ' '); stdin: $(recorded stdin | head -c 200)"
    fi
}

fresh_hosts
as_user sh -c 'echo >>/etc/hosts'
check "the test user cannot write /etc/hosts" test "$status" != 0

step "the change goes to the writer through pkexec"
# The command line's add asks the writer to write nothing where the mapping takes effect.
handed "add" "6:ensure,8:abc.test,8:10.0.0.1," "7:message,5:added,19:增加域名成功!," 0 \
    "增加域名成功!" add abc.test 10.0.0.1
readonly in_effect="hosts 文件中域名“abc.test”已指向 10.0.0.1，没有任何改动。"
handed "an add that the writer finds in effect, added meanwhile: no change, status 0" \
    "6:ensure,8:abc.test,8:10.0.0.1," \
    "7:message,9:in_effect,$(printf '%s' "$in_effect" | wc -c):$in_effect," \
    0 "$in_effect" add abc.test 10.0.0.1
# The command line decides by the writer's code alone: other words change nothing of it.
handed "the writer's code, not its words: in effect, whatever its message says" \
    "6:ensure,8:abc.test,8:10.0.0.1," "7:message,9:in_effect,19:增加域名成功!," 0 "增加域名成功!" \
    add abc.test 10.0.0.1
handed "  and with --json: not changed, the code in_effect" \
    "6:ensure,8:abc.test,8:10.0.0.1," "7:message,9:in_effect,5:words," 0 \
    '{"command":"add","file":"/etc/hosts","check":false,"changed":false,"status":0,"code":"in_effect","message":"words","note":"","before":[],"after":[],"diff":""}' \
    --json add abc.test 10.0.0.1
handed "--json: the writer's change with the lines as read before it" \
    "6:ensure,8:abc.test,8:10.0.0.1," "7:message,5:added,19:增加域名成功!," 0 \
    '{"command":"add","file":"/etc/hosts","check":false,"changed":true,"status":0,"code":"added","message":"\u589e\u52a0\u57df\u540d\u6210\u529f!","note":"","before":[],"after":[{"line":3,"text":"10.0.0.1\tabc.test"}],"diff":"--- /etc/hosts\n+++ /etc/hosts\n@@ -1,2 +1,3 @@\n 127.0.0.1\tlocalhost\n 10.0.0.9\tgone.test\n+10.0.0.1\tabc.test\n"}' \
    --json add abc.test 10.0.0.1
handed "remove" "6:remove,9:GONE.test," "7:message,7:removed,19:删除域名成功!," 0 \
    "删除域名成功!" remove GONE.test
fresh_hosts
answering "7:message,5:reset,0:,"
as_user "$program" reset
stock_request() {
    [[ "$(recorded stdin)" == "8:language,2:zh,5:reset,"*":# "*$'127.0.0.1       localhost\n'*$'ip6-allrouters\n,' ]]
}
check "reset: pkexec gets the stock text" stock_request
check "reset: its message (status $status)" test "$status" == 0 -a "$out" == "初始化解析成功!"
printf 'kept\n' >/etc/hosts.torvane-before-reset
handed "restore" "7:restore," "7:message,8:restored,0:," 0 "已恢复初始化之前的 hosts 文件。" \
    restore
rm /etc/hosts.torvane-before-reset

step "an English user"
# The writer is asked for its messages in the user's language; the command line's own come in
# it too.
fresh_hosts
answering "7:message,5:added,19:增加域名成功!,"
as_user env LANG=C.UTF-8 "$program" add abc.test 10.0.0.1
check "the request asks for English messages" \
    test "$(recorded stdin)" == "8:language,2:en,6:ensure,8:abc.test,8:10.0.0.1,"
fresh_hosts
then_do 'exec "$@" <"'"$fake/stdin"'"'
as_user env LANG=C.UTF-8 "$program" add abc.test 10.0.0.1
check "the real writer's write error comes in English (status $status)" \
    test "$status" == 1 -a "${err/Writing the file \"\/etc\/hosts\" failed/}" != "$err"
check "  the hosts file is unchanged" hosts_unchanged
fresh_hosts
then_do "exit 126"
as_user env LANG=C.UTF-8 "$program" add abc.test 10.0.0.1
check "pkexec's refusal comes in English (status $status)" \
    test "$status" == 1 -a "${err/No authorization to change the hosts file was given/}" != "$err"

step "nothing to ask for"
fresh_hosts
as_user "$program" remove absent.test
check "remove of a name that no line has answers without pkexec (status $status)" \
    test "$status" == 0 -a "$out" == "hosts 文件中没有域名“absent.test”，没有任何改动。" \
    -a ! -e "$fake/args"
as_user "$program" add GONE.test 010.0.0.9
check "an add whose mapping takes effect answers without pkexec (status $status)" \
    test "$status" == 0 -a "$out" == "hosts 文件中域名“GONE.test”已指向 10.0.0.9，没有任何改动。" \
    -a ! -e "$fake/args"
check "  the hosts file is unchanged" hosts_unchanged
as_user "$program" restore
check "restore with nothing kept answers without pkexec (status $status)" \
    test "$status" == 1 -a ! -e "$fake/args"
# A dry run reads: it needs no rights, also for the copy that root's reset kept.
as_user "$program" --check add abc.test 10.0.0.1
check "--check add answers without pkexec, status 3 (status $status)" \
    test "$status" == 3 -a "${out/+10.0.0.1	abc.test/}" != "$out" -a ! -e "$fake/args"
printf 'kept\n' >/etc/hosts.torvane-before-reset
as_user "$program" --check restore
check "--check restore reads root's kept copy without pkexec (status $status)" \
    test "$status" == 3 -a "${out/+kept/}" != "$out" -a ! -e "$fake/args"
rm /etc/hosts.torvane-before-reset
as_user "$program" --check reset
check "--check reset answers without pkexec (status $status)" \
    test "$status" == 3 -a "${out/-10.0.0.9	gone.test/}" != "$out" -a ! -e "$fake/args"
check "  the hosts file is unchanged" hosts_unchanged
as_user "$program" add ab.test 10.0.0.1
check "refused input answers without pkexec (status $status)" \
    test "$status" == 2 -a "$err" == "填写域名不正确!" -a ! -e "$fake/args"
printf '%s' "$initial" >"$scratch/other-hosts"
as_user "$program" --file "$scratch/other-hosts" add abc.test 10.0.0.1
check "another file than the system's is not handed to pkexec (status $status)" \
    test "$status" == 1 -a ! -e "$fake/args"
[[ "$err" == *"root 权限"* ]] || fail "  it says that root rights are needed ($err)"
if [[ ! -e "$installed_writer" ]]; then
    as_user "$scratch/alone/torvane-hosts" add abc.test 10.0.0.1
    check "without a writer beside it, the program says that root rights are needed" \
        test "$status" == 1 -a ! -e "$fake/args" -a "${err/root 权限/}" != "$err"
fi

step "pkexec or the writer fail"
# pkexec_says STATUS MESSAGE TEXT CODE: the stand-in ends as pkexec does, with STATUS and
# MESSAGE on its standard error; the program must say TEXT, status 1, and leave the file; with
# --json its code is CODE.
pkexec_says() {
    fresh_hosts
    then_do "printf '%s\\n' '$2' >&2; exit $1"
    as_user "$program" add abc.test 10.0.0.1
    check "pkexec's $1 with '${2//$'\n'/ }' says: ${3//$'\n'/ } (status $status)" \
        test "$status" == 1 -a -z "$out" -a "${err/"$3"/}" != "$err"
    check "  the hosts file is unchanged" hosts_unchanged
    as_user "$program" --json add abc.test 10.0.0.1
    check "  its code is $4" test "$status" == 1 -a "${out/"\"code\":\"$4\","/}" != "$out"
}
readonly refused="没有获得修改 hosts 文件的授权（身份验证被取消或被拒绝）"
readonly not_authorized=$'\nError executing command as another user: Not authorized\n\nThis incident has been reported.'
readonly no_cookie="polkit-agent-helper-1: error response to PolicyKit daemon: GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed: No session for cookie"
pkexec_says 126 "" "$refused" rights_refused
pkexec_says 127 "Error executing command as another user: Not authorized" "$refused" \
    rights_refused
pkexec_says 127 "polkit-agent-helper-1: pam_authenticate failed: Authentication failure$not_authorized" \
    "$refused" rights_refused
# The right password, and polkit 122's fault after pkexec's own text agent: what polkit said.
pkexec_says 127 "$no_cookie$not_authorized" \
    "密码已被接受，但 polkit 仍然没有授权修改 hosts 文件：$no_cookie" rights_refused
pkexec_says 127 "polkit-agent-helper-1: needs to be setuid root$not_authorized" \
    "（退出状态 127）：polkit-agent-helper-1: needs to be setuid root" writer_failed
# No terminal to ask on, and no agent: not the window's advice about a desktop's agent.
pkexec_says 127 "Error executing command as another user: No authentication agent found." \
    "无法询问密码：torvane-hosts 没有在终端中运行，也没有 polkit 身份验证代理可以询问。
请在终端中运行它，或者以 root 身份运行（例如用 sudo）。
hosts 文件没有任何改动。" no_agent
pkexec_says 127 "Error getting authority: Error initializing authority: Could not connect" \
    "无法询问密码：连接不上系统的 polkit 服务（polkitd）。" no_polkit
pkexec_says 127 "pkexec must be setuid root" "pkexec must be setuid root" writer_failed
fresh_hosts
then_do "exit 3"
as_user "$program" add abc.test 10.0.0.1
check "a writer without an answer is reported (status $status)" \
    test "$status" == 1 -a "${err/没有给出答复（退出状态 3）/}" != "$err"
# The real writer, run by the stand-in as the user, cannot write either: its write error is
# the program's.
fresh_hosts
then_do 'exec "$@" <"'"$fake/stdin"'"'
as_user "$program" add abc.test 10.0.0.1
check "the writer's write error is reported (status $status)" \
    test "$status" == 1 -a "${err/写入文件“\/etc\/hosts”失败/}" != "$err"
check "  the hosts file is unchanged" hosts_unchanged

step "at a terminal"
# Where an agent serves the session (a desktop's dialog; here the stand-in answers at once),
# it asks, as for the window: polkit's text agent, which would take its place for this
# process, does not start.
fresh_hosts
answering "7:message,5:added,19:增加域名成功!,"
python3 "$(dirname "$0")/../../testsupport/terminal_session.py" --timeout=20 \
    --transcript="$scratch/terminal" -- "${user_env[@]}" "$program" add abc.test 10.0.0.1 \
    >"$scratch/session"
check "with an agent, the change is made at a terminal ($(tr '\n' ' ' <"$scratch/session"))" \
    grep -qx 'status=0' "$scratch/session"
check "  it says so on the terminal" grep -q '增加域名成功!' "$scratch/terminal"
check "  pkexec ran once, without its own text agent" \
    test "$(recorded args)" == "--disable-internal-agent"$'\n'"$expected_writer"
check "  polkit's text agent did not start ($(recorded agent))" test ! -e "$fake/agent"

((failures == 0))
