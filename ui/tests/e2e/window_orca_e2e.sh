#!/usr/bin/env bash
# What a blind user hears: the built torvane window with the real screen reader, Orca.
#
# Runs the window under Xvfb and openbox with a private D-Bus session bus and accessibility bus,
# inside a private mount namespace with a temporary file bind-mounted over /etc/hosts, in an
# English session (en_US.UTF-8, compiled into the test's own folder). Orca speaks through a
# speech-dispatcher of the test's own whose only output module (sd_generic) appends every
# utterance with the language that it was given to a file, so no sound device is needed. Orca
# turns the session's accessibility on, and Qt joins the bus for it. Then the test presses keys
# as a user does and compares what Orca said with a table: each stop of Tab, Orca's flat review
# of the fields' line, a filled field entered again and its "where am I", Ctrl+Right through the
# filled domain to its end and Ctrl+Left back, Tab on from there, the message box that Space on
# 增加域名 shows and then Return on it; every utterance in en-us, whatever the program says of
# its language.
# Then Orca starts again in Chinese, as in a Chinese session, and says a filled field in zh-cn.
#
# Usage: window_orca_e2e.sh path/to/torvane
# Needs root for the mount namespace. Exit status: 0 passed, 1 failed, 77 cannot run here (1 when
# CI is set). TORVANE_E2E_KEEP=1 keeps the folder (speech.log: what was said; orca-debug.out:
# Orca's debug log; a screenshot) also when it passes.

# shellcheck source-path=SCRIPTDIR source=../../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/e2e.sh" || exit 1
set -u

readonly wait_seconds=10
readonly generic_module=/usr/lib/speech-dispatcher-modules/sd_generic

# ---------------------------------------------------------------------------------------------
# Outside the namespace: check what the test needs, run it in a private mount namespace, and
# make sure the machine's own hosts file came out untouched.
if [[ "${TORVANE_E2E_INSIDE:-}" != 1 ]]; then
    [[ -x "$generic_module" ]] || cannot_run "speech-dispatcher's generic module is missing"
    [[ -e /usr/share/i18n/locales/en_US ]] || cannot_run "the locale sources are missing (locales)"
    # "orca --replace" ends every Orca of the user's: the test's own only, in its namespace.
    E2E_OWN_PROCESSES=1 run_in_hosts_namespace "$0" "${1:-}" Xvfb openbox xdotool xdpyinfo import dbus-daemon \
        dbus-send /usr/libexec/at-spi-bus-launcher orca speech-dispatcher localedef
fi

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace.
binary="$1"
tmp="$(mktemp -d -t torvane-orca-e2e.XXXXXX)"
speech="$tmp/speech.log"

on_first_failure() { screenshot "$tmp/orca-e2e.png"; }

cleanup() { finish_e2e $? "$tmp" "speech.log: what Orca said; orca-debug.out; *.log"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- The hosts file, an English session, X, D-Bus and the accessibility bus --------------------
hosts="$tmp/hosts"
printf '# e2e starting content\n' >"$hosts"
overlay_etc "$tmp"
mount --bind "$hosts" /etc/hosts || give_up "bind-mount a temporary file over /etc/hosts"

mkdir -p "$tmp/runtime" "$tmp/home" "$tmp/locale"
chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache"
# The machine may have no locale but C.UTF-8 compiled: the session's own, in the test's folder.
compile_locales "$tmp/locale" en_US
export LOCPATH="$tmp/locale" LANG=en_US.UTF-8
unset LC_ALL LANGUAGE

start_xvfb "$tmp"
start_openbox "$tmp"
start_session_bus "$tmp"
start_accessibility_bus "$tmp"

# --- speech-dispatcher, writing what it is given -------------------------------------------------
# One line an utterance: the language, a TAB, the text. sd_generic hands the text over quoted
# for the shell, cuts it at none of its delimiters but "`" (which no utterance here holds), and
# recodes it to the charset of its GenericLanguage entry, so every language that may come has
# one in UTF-8. Its audio is ALSA's null device: the module opens one, and nothing is played.
mkdir -p "$tmp/speechd/modules" "$tmp/speechd-logs"
cat >"$tmp/record-speech" <<EOF
#!/bin/sh
printf '%s\t%s\n' "\$1" "\$(printf '%s' "\$2" | tr '\n' ' ')" >>'$speech'
EOF
chmod 755 "$tmp/record-speech"
cat >"$tmp/speechd/speechd.conf" <<EOF
CommunicationMethod "unix_socket"
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultModule recorder
AddModule "recorder" "sd_generic" "recorder.conf"
EOF
{
    # shellcheck disable=SC2016 # $LANGUAGE and $DATA are sd_generic's to fill in
    printf 'GenericExecuteSynth "%s '\''$LANGUAGE'\'' '\''$DATA'\''"\n' "$tmp/record-speech"
    printf 'GenericMaxChunkLength 100000\nGenericDelimiters "`"\n'
    printf 'AddVoice "en" "MALE1" "en"\nAddVoice "zh" "MALE1" "zh"\n'
    for language in en en-us zh zh-cn; do
        printf 'GenericLanguage "%s" "%s" "utf-8"\n' "$language" "$language"
    done
} >"$tmp/speechd/modules/recorder.conf"
: >"$speech"
speech-dispatcher --run-single --timeout 0 --config-dir "$tmp/speechd" \
    --socket-path "$tmp/runtime/speechd.sock" --log-dir "$tmp/speechd-logs" \
    >"$tmp/speech-dispatcher.log" 2>&1 &
started_pids+=("$!")
speechd_listens() { [[ -S "$tmp/runtime/speechd.sock" ]]; }
wait_for speechd_listens || give_up "speech-dispatcher listens (see $tmp/speech-dispatcher.log)"
export SPEECHD_ADDRESS="unix_socket:$tmp/runtime/speechd.sock"

# --- What was said ------------------------------------------------------------------------------
mark=0
language=en-us
said_lines() { tail -n "+$((mark + 1))" "$speech"; }
# The waits below look at what was said many times a second: they read it with bash alone, as a
# process a look would cost most where processes are slow.
said() {
    local line utterances
    mapfile -t -s "$mark" utterances <"$speech"
    for line in "${utterances[@]}"; do
        [[ "${line#*$'\t'}" == "$1" ]] && return 0
    done
    return 1
}
count_utterances() {
    local utterances
    mapfile -t utterances <"$speech"
    utterance_count=${#utterances[@]}
}
# Waits until Orca has said nothing for a second (it echoes each key typed), 10 s at most.
settle() {
    local lines=-1 deadline=$((SECONDS + wait_seconds))
    count_utterances
    while ((SECONDS < deadline)) && ((lines != utterance_count)); do
        lines=$utterance_count
        sleep 1
        count_utterances
    done
}
type_text() {
    xdotool type --delay 30 "$1"
    settle
}

# Presses KEYS and waits until Orca has said each of the texts that follow them, then a moment
# more for what it says after; checks each text and that all of it went out in $language.
# Without KEYS, what was said since the last mark. The keys go without the modifiers that are
# down, but for hold_modifiers=1.
# Usage: hear "what" KEYS... -- TEXT...
hear() {
    local what="$1" keys=() text flags=(--clearmodifiers)
    shift
    while [[ "$1" != -- ]]; do
        keys+=("$1")
        shift
    done
    shift
    [[ -n "${hold_modifiers:-}" ]] && flags=()
    if ((${#keys[@]} > 0)); then
        mark="$(wc -l <"$speech")"
        xdotool key "${flags[@]}" "${keys[@]}"
    fi
    for text in "$@"; do
        wait_for said "$text"
    done
    sleep 0.5
    say "  $what: $(said_lines | cut -f 2- | paste -sd '|')"
    for text in "$@"; do
        check "$what: Orca says '$text'" said "$text"
    done
    check "$what: all of it in $language" test -z "$(said_lines | cut -f 1 | grep -vx "$language")"
}

# --- Orca, then the window ----------------------------------------------------------------------
# Its first start on a loaded machine can take long (Python reads all of Orca): 90 s at most.
orca --replace --debug-file="$tmp/orca-debug.out" >"$tmp/orca.log" 2>&1 &
started_pids+=("$!")
poll_seconds=90 wait_for said "Screen reader on." || give_up "Orca starts and says so (see $tmp/orca.log)"

mark="$(wc -l <"$speech")"
env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u SESSION_MANAGER \
    -u AT_SPI_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_QPA_PLATFORM=xcb \
    "$binary" >"$tmp/torvane.log" 2>&1 &
started_pids+=("$!")
[[ -n "$(find_visible_window '^Torvane$' 20)" ]] ||
    give_up "a visible window titled 'Torvane' appears within 20s"

# Orca's own words for the same things differ by release: Orca 43 (Debian 12) says "push button"
# and ends the window's name with a stop, Orca 48 (Debian 13) says "button" and leaves the stop
# out. Each release is held to its own words.
orca_release=$(orca --version 2>/dev/null | grep -oE '[0-9]+' | head -n 1)
if ((${orca_release:-0} >= 48)); then
    button=button frame="frame"
else
    button="push button" frame="frame."
fi

# The table: what Orca says as the window opens and at each stop of Tab, in the focus order.
hear "the window opens" -- "Torvane $frame" "域名 text."
hear "flat review of the fields' line, both empty" KP_Up -- "域名 text IP地址 text"
hear "Tab to the address" Tab -- "IP地址 text."
hear "Tab to 关闭" Tab -- "关闭 $button."
hear "Tab to 增加域名" Tab -- "增加域名 $button."
hear "Tab to 初始化解析" Tab -- "初始化解析 $button."
hear "Tab to the unseen field" Tab -- "初始化解析写入的hosts文本 text." \
    '点击“初始化解析”时,这段文字将写入hosts文件,替换其全部内容.'
hear "Tab to 使用帮助" Tab -- "使用帮助 $button."
hear "Tab back to the domain" Tab -- "域名 text."

# Filled fields, entered again: read whole, not one character short.
type_text "bad domain"
hear "Tab to the address" Tab -- "IP地址 text."
type_text 1.2.3.4
hear "Shift+Tab into the filled domain" shift+Tab -- "域名 text." "bad domain selected."
hear "where am I in it" KP_Enter -- "域名 text." "bad domain selected."
hear "Tab into the filled address" Tab -- "IP地址 text." "1.2.3.4 selected."
hear "flat review of the filled fields' line" KP_Up -- "域名 bad domain IP地址 1.2.3.4"

# Word by word through the filled domain to its end and back, as a user reviews what they
# typed. Orca says the word that the caret passes, but not on the first move, from the start of
# "bad" to the start of "domain": it takes the word passed to end where the next one starts, and
# Qt's words end before the space. The first move is proven by the second: from the start, a
# move would reach "domain" and say nothing again.
# Ctrl stays down until Orca has spoken, as under a user's hand: Orca takes a caret move for
# one by word only while the last key it saw was the arrow with Ctrl.
hear "Shift+Tab back into the filled domain" shift+Tab -- "域名 text." "bad domain selected."
# Orca 48 hands a character that it echoes to speech-dispatcher as a character, which the
# generic module passes on garbled; what it says with it, that the selection went, is heard
# instead. The moves by word below prove where the caret stands.
if ((${orca_release:-0} >= 48)); then
    hear "Home: to its start" Home -- "Text unselected."
else
    hear "Home: to its start" Home -- "b"
fi
xdotool keydown Control_L
xdotool key Right
settle
hold_modifiers=1 hear "Ctrl+Right again: over domain, to its end" Right -- "domain"
hold_modifiers=1 hear "Ctrl+Left: back over domain" Left -- "domain"
hold_modifiers=1 hear "Ctrl+Left again: back over bad, to its start" Left -- "bad"
xdotool keyup Control_L
hear "Tab from the domain: on to the address" Tab -- "IP地址 text." "1.2.3.4 selected."
said "IP地址 text." || give_up "the window still answers Orca and moves on with Tab after moving by word"
hear "Tab to 关闭, Tab to 增加域名" Tab Tab -- "增加域名 $button."
hear "Space presses it: the domain is refused" space -- "alert Velquist." "填写域名不正确!" \
    "OK $button."
hear "Return closes the box" Return -- "增加域名 $button."
hear "Return presses it too: the domain is refused again" Return -- "alert Velquist." \
    "填写域名不正确!" "OK $button."
hear "Return closes the box again" Return -- "增加域名 $button."

screenshot "$tmp/orca-e2e.png"

# Orca started again in a Chinese session's language: its own words are Chinese, and all that
# it says goes out in zh-cn. Its voice follows the session, not the program.
compile_locales "$tmp/locale" zh_CN
language=zh-cn
mark="$(wc -l <"$speech")"
LANG=zh_CN.UTF-8 orca --replace --debug-file="$tmp/orca-debug-zh.out" >"$tmp/orca-zh.log" 2>&1 &
started_pids+=("$!")
poll_seconds=90 wait_for said "屏幕阅读器启用。" ||
    give_up "Orca starts again in Chinese (see $tmp/orca-zh.log)"
# Only once it has said the window and its focus does Orca follow the focus: keys pressed before
# (on a loaded machine, Orca 48 takes seconds) move it unheard.
poll_seconds=30 wait_for said "增加域名 按钮." ||
    give_up "Orca in Chinese says where the focus is, on 增加域名"
settle
hear "Chinese session: Shift+Tab back into the filled domain" shift+Tab shift+Tab shift+Tab -- \
    "域名 文本." "bad domain 已选中."

check "Orca never says a caption as it is spelled ('域  名:')" \
    test -z "$(grep -F -e '域  名' -e 'IP地址:' "$speech")"

((failures == 0))
