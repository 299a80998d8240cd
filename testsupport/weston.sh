# shellcheck shell=bash
# A weston compositor as a test reads and drives it: weston on its X11 backend, its output a
# window of an X server, xdotool's events reaching weston as a desktop's keyboard and mouse
# would. A test reads what weston shows from its debug protocol (the scene graph) and proves
# that each action it drives arrived from weston's protocol log: the Wayland events that weston
# sent its clients (pointer enter, motion and buttons, keys, configure) and the requests they
# answered with. Sourced after testsupport/e2e.sh; defines functions only.
#
# Why the proof: weston's X11 backend moves its pointer by the distance between two X motion
# events, and a fresh weston may begin from another point than the X server's pointer, so that
# its pointer stays off by that much; and a gesture that never reached a window looks, from
# outside, just like one that the window refused. weston_sync_pointer puts both pointers in one
# place, and every action below waits until weston has reported it.
#
# The script defines as_wayland_client CMD..., which runs CMD as a client of the compositor.
#
# The scene graph
#   weston_scene_graph          prints weston's scene graph (5 s at most).
#   weston_toplevel_views TITLE prints the views of toplevel windows titled TITLE (of every
#                               toplevel when TITLE is empty), one a line:
#                               "PID X1 Y1 X2 Y2 OX1 OY1 OX2 OY2", the surface's corners on the
#                               screen and those of the part that the client declared opaque
#                               (0 0 0 0 for none).
#   weston_view_of TITLE PID    the first such view whose client is PID; fails when none.
#   weston_view_size VIEW, weston_opaque_size VIEW (WIDTHxHEIGHT), weston_opaque_offset VIEW
#                               (X,Y of the opaque part inside the surface).
#   weston_screenshot FOLDER NAME
#                               saves weston's own screenshot as FOLDER/NAME.
#
# The protocol log
#   weston_start_protocol_log FILE
#                               streams weston's protocol log to FILE (a started_pids process);
#                               gives up unless it starts.
#   weston_client_titled TITLE  prints the client (as the log names it) that titled a toplevel
#                               TITLE; fails when none has.
#   weston_mark                 prints how many lines the log has: what follows is new.
#   weston_sent MARK CLIENT ERE succeeds when weston has sent CLIENT an event matching ERE
#                               (such as 'wl_pointer@[0-9]+\.leave\(') since MARK.
#   weston_requested MARK CLIENT ERE
#                               succeeds when CLIENT has sent weston a request matching ERE
#                               since MARK.
#   weston_window_settled CLIENT
#                               succeeds when CLIENT has acknowledged the last configure event
#                               that weston sent it.
#
# Input, each call waiting (wait_for) until weston has reported it; each fails when it did not.
# weston_client is the client that the input must reach (set it with weston_client_titled).
#   weston_sync_pointer         moves the pointer to opposite corners of the screen: weston's
#                               pointer stops at the corners as the X server's does, so both end
#                               at 0,0.
#   weston_pointer_to X Y VIEW  moves the pointer to X, Y on the screen, over the surface of VIEW
#                               (as weston_toplevel_views prints it), and waits until weston has
#                               told that surface's client the pointer is there.
#   weston_click [BUTTON]       clicks BUTTON (1, the default, or 3) and waits for its release.
#   weston_type TEXT            types TEXT and waits for a key press for each character.
#   weston_key KEY              presses and releases KEY (as xdotool names it) and waits for
#                               the press: a key that closes a window moves the keyboard focus,
#                               and weston then sends its release to no one.
#   weston_drag BUTTON MODIFIER X Y VIEW [CMD...]
#                               from where the pointer is, presses MODIFIER (or none when
#                               empty) and BUTTON, runs CMD (a wait for what the press must
#                               have done; weston_drag_mark is the mark before the press), drags
#                               to X, Y in two steps (each waiting for the window to answer
#                               the size that weston offers it), releases both, then moves back
#                               over VIEW's surface (as weston_pointer_to): a later event
#                               arriving proves the earlier ones did, as weston handles its
#                               events in order.
#                               Fails when CMD or the move back fails.

weston_client=""
weston_drag_mark=""
weston_protocol_log=""
weston_pointer_x=""
weston_pointer_y=""

# --- The scene graph ------------------------------------------------------------------------
weston_scene_graph() { as_wayland_client timeout 5 weston-debug scene-graph 2>/dev/null; }

weston_toplevel_views() {
    weston_scene_graph | awk -v wanted="window '$1' of" -v any="$([[ -z "$1" ]] && echo 1)" '
        function corners(s) { gsub(/[^0-9]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
        /^\tView / {
            pid = ""
            if (index($0, "role xdg_toplevel") && (any || index($0, wanted)) && match($0, /PID [0-9]+/)) {
                pid = substr($0, RSTART + 4, RLENGTH - 4); opaque = "0 0 0 0"
            }
        }
        pid != "" && /^\t\tposition:/ { position = corners($0) }
        pid != "" && /^\t\t\[opaque:/ { opaque = corners($0) }
        pid != "" && /^\t\toutputs:/ { print pid, position, opaque; pid = "" }'
}

weston_view_of() {
    weston_toplevel_views "$1" |
        awk -v pid="$2" '$1 == pid { print; found = 1; exit } END { exit !found }'
}
weston_view_size() { awk '{ print ($4 - $2) "x" ($5 - $3) }' <<<"$1"; }
weston_opaque_size() { awk '{ print ($8 - $6) "x" ($9 - $7) }' <<<"$1"; }
weston_opaque_offset() { awk '{ print ($6 - $2) "," ($7 - $3) }' <<<"$1"; }

weston_screenshot() {
    as_wayland_client sh -c 'cd "$0" && timeout 10 weston-screenshooter' "$1" &&
        mv "$(ls -t "$1"/wayland-screenshot-*.png | head -n 1)" "$1/$2"
}

# --- The protocol log -----------------------------------------------------------------------
weston_start_protocol_log() {
    weston_protocol_log="$1"
    : >"$weston_protocol_log"
    as_wayland_client weston-debug proto >>"$weston_protocol_log" 2>&1 &
    started_pids+=("$!")
    # Any client's first request shows in the log once the stream runs.
    wait_for weston_protocol_log_runs || give_up "weston streams its protocol log"
}

weston_protocol_log_runs() {
    weston_scene_graph >/dev/null
    grep -q 'rq wl_display@1\.get_registry' "$weston_protocol_log"
}

weston_client_titled() {
    grep -E " rq xdg_toplevel@[0-9]+\.set_title\(\"$1\"\)" "$weston_protocol_log" |
        tail -n 1 | grep -oE 'client [^ ]+' | cut -d ' ' -f 2 | grep .
}

weston_mark() { wc -l <"$weston_protocol_log"; }

# How the log names CLIENT at the start of its lines: weston 10 by its address alone, weston 14
# with "(PID n)" after it.
weston_from() { printf 'client %s( \\(PID [0-9]+\\))?' "$1"; }

weston_sent() {
    tail -n +$(($1 + 1)) "$weston_protocol_log" | grep -qE "$(weston_from "$2") ev $3"
}

weston_requested() {
    tail -n +$(($1 + 1)) "$weston_protocol_log" | grep -qE "$(weston_from "$2") rq $3"
}

weston_window_settled() {
    local serial
    serial=$(grep -E "$(weston_from "$1") ev xdg_surface@[0-9]+\.configure\(" "$weston_protocol_log" |
        tail -n 1 | grep -oE '\([0-9]+\)' | tr -d '()')
    [[ -n "$serial" ]] &&
        grep -qE "$(weston_from "$1") rq xdg_surface@[0-9]+\.ack_configure\($serial\)" "$weston_protocol_log"
}

# --- Input ------------------------------------------------------------------------------------
weston_sync_pointer() {
    xdotool mousemove 0 0 mousemove 1023 767 mousemove 0 0
    weston_pointer_x=0
    weston_pointer_y=0
}

weston_pointer_to() {
    local x="$1" y="$2" view_x view_y mark
    read -r _ view_x view_y _ <<<"$3"
    if [[ "$x,$y" == "$weston_pointer_x,$weston_pointer_y" ]]; then
        return 0 # the X server sends no motion to where the pointer is
    fi
    mark=$(weston_mark)
    xdotool mousemove "$x" "$y"
    weston_pointer_x="$x"
    weston_pointer_y="$y"
    # Coordinates on the surface, as the log prints fixed-point numbers.
    local at="$((x - view_x))(\.0+)?, $((y - view_y))(\.0+)?\)"
    wait_for weston_sent "$mark" "$weston_client" \
        "wl_pointer@[0-9]+\.(motion\([0-9]+|enter\([0-9]+, wl_surface@[0-9]+), $at"
}

weston_button_code() { if [[ "$1" == 3 ]]; then echo 273; else echo 272; fi; }

weston_click() {
    local button="${1:-1}" mark
    mark=$(weston_mark)
    xdotool click "$button"
    wait_for weston_sent "$mark" "$weston_client" \
        "wl_pointer@[0-9]+\.button\([0-9]+, [0-9]+, $(weston_button_code "$button"), 0\)"
}

weston_key_presses_since() {
    tail -n +$(($1 + 1)) "$weston_protocol_log" |
        grep -cE "$(weston_from "$weston_client") ev wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, [0-9]+, 1\)"
}

weston_pressed_keys() { (($(weston_key_presses_since "$1") >= $2)); }

weston_type() {
    local mark
    mark=$(weston_mark)
    xdotool type --delay 30 "$1"
    wait_for weston_pressed_keys "$mark" "${#1}"
}

weston_key() {
    local mark
    mark=$(weston_mark)
    xdotool key --clearmodifiers "$1"
    wait_for weston_pressed_keys "$mark" 1
}

# One step of a drag, at the pace of a hand: weston 14 offers a window that it resizes the next
# size only once the window has answered the last, and ends a resize at the last size answered.
# So each step waits for the size that weston offers (2 s at most: where weston resizes
# nothing, it offers none) and for the window's answer.
weston_drag_step() {
    local mark
    mark=$(weston_mark)
    xdotool mousemove "$1" "$2"
    poll_seconds=2 wait_for weston_sent "$mark" "$weston_client" 'xdg_surface@[0-9]+\.configure\('
    wait_for weston_window_settled "$weston_client"
}

weston_drag() {
    local button="$1" modifier="$2" x="$3" y="$4" view="$5"
    local from_x="$weston_pointer_x" from_y="$weston_pointer_y"
    shift 5
    local press=(mousedown "$button") release=(mouseup "$button")
    if [[ -n "$modifier" ]]; then
        press=(keydown "$modifier" "${press[@]}")
        release+=(keyup "$modifier")
    fi
    weston_drag_mark=$(weston_mark)
    xdotool "${press[@]}"
    local pressed=0
    (($# == 0)) || "$@" || pressed=1
    weston_drag_step $(((from_x + x) / 2)) $(((from_y + y) / 2))
    weston_drag_step "$x" "$y"
    xdotool "${release[@]}"
    weston_pointer_x="$x"
    weston_pointer_y="$y"
    weston_pointer_to "$from_x" "$from_y" "$view" && ((pressed == 0))
}
