#!/usr/bin/env bash
# End to end on a real Wayland compositor, nested in Xvfb: weston or mutter,
# the program either on Wayland itself or on the compositor's XWayland.
# Stamp, paste, exit, paste again, another copy ends the keeper; the first
# type offered is image/png; on Wayland the saved window size stays the same
# from start to start, and without wl-copy no keeper is left behind; on
# XWayland without xclip the program's own light keeper serves the stamp.
#
#   desktop_e2e.sh weston|mutter wayland|xwayland SEALORA FIXTURE_INI
#
# Exits 77 (skipped) only when the compositor cannot start at all here.
set -euo pipefail

compositor=$1 mode=$2
sealora=$(readlink -f "$3")
fixture=$(readlink -f "$4")
light_keeper=$(dirname "$sealora")/sealora-clipboard-keeper

compositor_pid= dbus_pid= keeper_pid=
e2e_cleanup() {
    [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null || true
    [ -n "$compositor_pid" ] && wait "$compositor_pid" 2>/dev/null || true
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null || true
}

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
unset XAUTHORITY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
# Seconds since the start, to see where a slow run spends its time.
log() { printf '[e2e %3ds] %s\n' "$SECONDS" "$*"; }
skip() { printf '[e2e] SKIP: %s\n' "$*"; exit 77; }
start_xvfb
xvfb_display=$display

# --- The compositor ------------------------------------------------------------------
socket=sealora-wl
case $compositor in
weston)
    args=(--backend=x11-backend.so --socket="$socket" --width=1024 --height=700 --idle-time=0)
    [ "$mode" = xwayland ] && args+=(--xwayland)
    weston "${args[@]}" >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    ;;
mutter)
    # mutter wants a session bus of its own.
    dbus-daemon --session --fork --print-address=3 --print-pid=4 \
        3>"$work/dbus.address" 4>"$work/dbus.pid" || skip "no session bus"
    export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/dbus.address")
    dbus_pid=$(cat "$work/dbus.pid")
    args=(--nested --wayland --wayland-display="$socket")
    [ "$mode" = wayland ] && args+=(--no-x11)
    mutter "${args[@]}" >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    ;;
*) fail "unknown compositor $compositor" ;;
esac
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" ||
    skip "$compositor did not start: $(tail -n 5 "$work/compositor.log")"
kill -0 "$compositor_pid" 2>/dev/null || skip "$compositor exited: $(tail -n 5 "$work/compositor.log")"
export WAYLAND_DISPLAY=$socket
log "$compositor on $xvfb_display, Wayland display $socket"

if [ "$mode" = xwayland ]; then
    # The X display the compositor's XWayland listens on, from its log.
    xwayland_display() {
        case $compositor in
        weston) sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/compositor.log" ;;
        mutter) sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/compositor.log" ;;
        esac | tail -n 1
    }
    wait_for 20 grep -qE 'xserver listening on display|Using public X11 display' "$work/compositor.log" ||
        fail "$compositor reported no XWayland display"
    export DISPLAY=$(xwayland_display)
    if [ "$compositor" = mutter ]; then
        export XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
    fi
    display=$DISPLAY
    wait_for 20 xdotool getdisplaygeometry || fail "XWayland on $DISPLAY did not answer"
    log "XWayland on $DISPLAY"
else
    # The program is a Wayland client; Xvfb only shows the compositor.
    export DISPLAY=
fi

# The key presses go to the compositor's window on Xvfb, which hands them to
# the focused client.
compositor_key() {
    DISPLAY=$xvfb_display xdotool key --delay 50 "$@"
}
if [ "$mode" = wayland ]; then
    run_program() { QT_QPA_PLATFORM=wayland "$@"; }
else
    run_program() { "$@"; }
fi

# wl-paste and wl-copy need the compositor's focus for a moment, which a
# compositor may give late; they get a few tries.
paste_types() { timeout 5 wl-paste --list-types; }
paste_png() { # paste_png FILE
    case $mode in
    wayland) timeout 5 wl-paste --no-newline --type image/png >"$1" ;;
    xwayland) timeout 5 xclip -selection clipboard -t image/png -o >"$1" ;;
    esac
}
copy_text() { # copy_text TEXT: another program takes the clipboard
    case $mode in
    wayland) printf '%s' "$1" | timeout 10 wl-copy ;;
    # The compositor reads a new selection itself to hand it on, so xclip
    # serves any number of pastes (it ends with the display).
    xwayland) printf '%s' "$1" | xclip -selection clipboard -i ;;
    esac
}
paste_text() {
    case $mode in
    wayland) timeout 5 wl-paste --no-newline ;;
    xwayland) timeout 5 xclip -selection clipboard -o ;;
    esac
}

# find_keeper: the keeper the program left behind on this test's display.
find_keeper() {
    local pid cmd
    for pid in $(pgrep -f -- '--keep-clipboard|sealora-clipboard-keeper|wl-copy --foreground|xclip -quiet'); do
        cmd=$(tr '\0' ' ' 2>/dev/null </proc/$pid/cmdline) || continue
        case $cmd in
        "$sealora --keep-clipboard "* | "$light_keeper "* | *wl-copy\ --foreground* | *xclip\ -quiet*) ;;
        *) continue ;;
        esac
        tr '\0' '\n' 2>/dev/null </proc/$pid/environ | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" || continue
        echo "$pid $cmd"
        return 0
    done
    return 1
}

# --- Settings: the fixture with the guide off ----------------------------------------
mkdir -p "$run" "$work/start" "$work/bin"
extra=$(printf 'ｶﾞｲﾄﾞMSG=0' | iconv -f UTF-8 -t CP932)
LC_ALL=C awk -v extra="$extra" '{ print } /^\[Par\]\r?$/ { printf "%s\r\n", extra }' \
    "$fixture" >"$run/STAMP.INI"
ini_value() { tr -d '\r' <"$run/STAMP.INI" | sed -n "s/^$1=//p"; }

start_program() { # start_program LOG [PATH]
    (cd "$work/start" && PATH=${2:-$PATH} run_program exec "$sealora") >"$1" 2>&1 &
    app_pid=$!
}
# The program's window is on the screen (Wayland shows no client's window
# to xdotool: there the settings file's first save is waited for instead).
program_shown() {
    case $mode in
    wayland) sleep 2 ;;
    xwayland) wait_for 20 has_window '^Sealora-' ;;
    esac
}
stamp() { # stamp: Enter on the focused 押印 until the clipboard holds image/png
    local i
    for i in 1 2 3 4 5; do
        case $mode in
        wayland) compositor_key Return ;;
        xwayland) xdotool key --window "$(window_named '^Sealora-')" Return ;;
        esac
        case $mode in
        wayland) wait_for 4 bash -c "timeout 3 wl-paste --list-types | grep -qx image/png" ;;
        xwayland) wait_for 4 has_png ;;
        esac && return 0
    done
    return 1
}
end_program() { # end_program: SIGTERM takes the path of 終了
    local started=$SECONDS
    kill -TERM "$app_pid"
    wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end on SIGTERM"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "program ended with status $status"
    exit_seconds=$((SECONDS - started))
}

# --- Stamp, paste, exit, paste again, another copy ends the keeper -----------------
size="$(ini_value FPos_Width)x$(ini_value FPos_Height)"
start_program "$work/app.log"
program_shown || fail "main window did not appear"
if [ "$mode" = xwayland ]; then
    # Both displays were there: the program chose X11.
    has_window '^Sealora-' || fail "the program is not on XWayland"
    log "the program runs on XWayland"
fi
stamp || fail "no image/png on the clipboard after the stamp"
# weston hands only text from X11 clients on to Wayland clients; mutter
# hands on every type.
wayland_reads_x11=yes
[ "$compositor" = weston ] && wayland_reads_x11=
if [ "$mode" = xwayland ]; then
    targets=$(xclip -selection clipboard -t TARGETS -o)
    log "X11 targets: $(tr '\n' ' ' <<<"$targets")"
    [ "$(head -n 1 <<<"$targets")" = image/png ] || fail "the first X11 target is not image/png"
fi
if [ "$mode" = wayland ] || [ -n "$wayland_reads_x11" ]; then
    types=$(paste_types) || fail "wl-paste could not list the types"
    log "types offered to Wayland clients: $(tr '\n' ' ' <<<"$types")"
    grep -qx image/png <<<"$types" || fail "no image/png among the types offered"
fi
# weston lists the types in the order the client offered them, and keeps
# only the first once the client has gone (mutter lists them in reverse).
if [ "$compositor" = weston ] && [ "$mode" = wayland ]; then
    [ "$(head -n 1 <<<"$types")" = image/png ] || fail "the first type offered is not image/png"
fi
paste_png "$work/stamp.png" || fail "could not paste the stamp"
identify "$work/stamp.png" | grep -q ' 105x105 ' || fail "stamp is $(identify "$work/stamp.png" 2>&1)"
log "pasted a 105x105 PNG"

end_program
wait_for 10 find_keeper || fail "no keeper is running after exit"
read -r keeper_pid keeper_cmd < <(find_keeper)
log "keeper $keeper_pid: $keeper_cmd"
paste_png "$work/after.png" || fail "clipboard empty after exit"
same_image "$work/after.png" "$work/stamp.png" || fail "image after exit differs"
if [ -n "$wayland_reads_x11" ]; then
    timeout 5 wl-paste --no-newline --type image/png >"$work/wayland.png" ||
        fail "a Wayland client cannot paste the PNG after exit"
    same_image "$work/wayland.png" "$work/stamp.png" || fail "a Wayland client pastes another image"
fi
log "after exit the clipboard still holds the same image"

copy_text taken || fail "could not copy text"
wait_for 20 bash -c "! kill -0 $keeper_pid" || fail "keeper $keeper_pid still running after losing the clipboard"
keeper_pid=
[ "$(paste_text)" = taken ] || fail "the other program's text is not on the clipboard"
log "keeper ended once another program took the clipboard"

if [ "$mode" = xwayland ]; then
    # --- Without xclip the program's own light keeper serves the stamp -----------
    start_program "$work/app.log" "$work/bin"
    program_shown || fail "main window did not appear without xclip"
    stamp || fail "no image/png on the clipboard after the stamp without xclip"
    end_program
    wait_for 10 find_keeper || fail "no keeper is running after exit without xclip"
    read -r keeper_pid keeper_cmd < <(find_keeper)
    [ "$keeper_cmd" = "$light_keeper" ] || fail "keeper without xclip is $keeper_cmd"
    log "keeper without xclip: $keeper_pid $keeper_cmd"
    paste_png "$work/own.png" || fail "clipboard empty after exit without xclip"
    same_image "$work/own.png" "$work/stamp.png" || fail "the own keeper serves another image"
    copy_text again || fail "could not copy text"
    wait_for 20 bash -c "! kill -0 $keeper_pid" || fail "own keeper $keeper_pid still running after losing the clipboard"
    keeper_pid=
    log "the own keeper served the stamp and ended once another program took the clipboard"
fi

if [ "$mode" = wayland ]; then
    # --- The saved size does not grow from start to start ------------------------
    [ "$(ini_value FPos_Width)x$(ini_value FPos_Height)" = "$size" ] ||
        fail "saved size changed from $size to $(ini_value FPos_Width)x$(ini_value FPos_Height) in the first run"
    # Each run stamps, so the window has been on the screen and had the focus.
    for i in 1 2 3; do
        start_program "$work/app.log"
        program_shown
        stamp || fail "no stamp in run $((i + 1))"
        end_program
        wait_for 10 find_keeper || fail "no keeper after run $((i + 1))"
        read -r keeper_pid keeper_cmd < <(find_keeper)
        kill "$keeper_pid"
        keeper_pid=
        [ "$(ini_value FPos_Width)x$(ini_value FPos_Height)" = "$size" ] ||
            fail "saved size changed to $(ini_value FPos_Width)x$(ini_value FPos_Height) after run $((i + 1)), was $size"
    done
    log "saved size stayed $size over four runs"

    # --- Without wl-copy no keeper stays behind, and exit does not wait ----------
    # The program's PATH is an empty folder.
    start_program "$work/app.log" "$work/bin"
    program_shown
    stamp || fail "no image/png on the clipboard after the stamp without wl-copy"
    end_program
    sleep 1
    if found=$(find_keeper); then
        keeper_pid=${found%% *}
        fail "a keeper was started without wl-copy: $found"
    fi
    [ "$exit_seconds" -le 2 ] || fail "exit without wl-copy took $exit_seconds s"
    log "without wl-copy no keeper, exit within $exit_seconds s"
    # The program's own keeper, started by hand on Wayland, ends at once
    # instead of waiting for a clipboard it cannot get.
    status=0
    QT_QPA_PLATFORM=wayland timeout 10 "$sealora" --keep-clipboard <"$work/stamp.png" || status=$?
    [ "$status" -eq 4 ] || fail "the own keeper on Wayland ended with $status, not 4"
    log "the own keeper refuses Wayland"
    if [ "$compositor" = weston ]; then
        # weston kept a copy of the first type offered: the PNG.
        timeout 5 wl-paste --no-newline --type image/png >"$work/kept.png" ||
            fail "weston kept no image/png of the stamp"
        same_image "$work/kept.png" "$work/stamp.png" || fail "weston kept another image"
        log "weston kept the PNG after the program had gone"
    fi
fi
log "PASS"
