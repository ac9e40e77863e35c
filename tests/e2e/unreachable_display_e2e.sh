#!/usr/bin/env bash
# End to end: a display that is named but cannot be reached (a stale DISPLAY
# with no X server behind it, a WAYLAND_DISPLAY naming no socket, both)
# ends the program as no display at all does: one Japanese line on standard
# error, status 1, and no settings folder made in the (temporary) home. With
# the live Xvfb display the same start opens its window and makes the folder.
#
#   unreachable_display_e2e.sh SEALORA
set -euo pipefail

sealora=$(readlink -f "$1")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# The settings folder is the default one, ~/.config/sealora, in a home of
# the test's own.
export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME" "$work/start"
config="$HOME/.config/sealora"

# A display number no X server answers on. Not :99, which xvfb-run takes
# by default (the render tests run under it at the same time): a number far
# above the ones servers pick, free of sockets and locks.
stale=$((5000 + RANDOM % 1000))
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do
    stale=$((stale + 1))
done
[ ! -e "$XDG_RUNTIME_DIR/wayland-stale" ] || fail "wayland-stale exists"

prefix='sealora: 画面に接続できないため起動できません（'

# start_without_screen NAME VAR=VALUE...: starts the program with only the
# given display variables and checks how it ends.
start_without_screen() {
    local name=$1
    shift
    local status=0
    (cd "$work/start" &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 30 "$sealora") \
        >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status ($(cat "$work/err.log"))"
    [ "$(wc -l <"$work/err.log")" -eq 1 ] || fail "$name: not one line: $(cat "$work/err.log")"
    case "$(cat "$work/err.log")" in
    "$prefix"*"）") ;;
    *) fail "$name: $(cat "$work/err.log")" ;;
    esac
    [ ! -s "$work/out.log" ] || fail "$name: wrote to standard output"
    [ ! -e "$HOME/.config" ] || fail "$name: made $(find "$HOME/.config")"
    [ -z "$(ls -A "$work/start")" ] || fail "$name: left files where it was started"
    log "$name: $(cat "$work/err.log")"
}

start_without_screen "no display"
grep -q 'DISPLAY も WAYLAND_DISPLAY も設定されていません' "$work/err.log" ||
    fail "no display: the reason is not named"
start_without_screen "stale DISPLAY" DISPLAY=":$stale"
grep -qF "DISPLAY「:$stale」" "$work/err.log" || fail "stale DISPLAY: not named"
start_without_screen "stale WAYLAND_DISPLAY" WAYLAND_DISPLAY=wayland-stale
grep -qF 'WAYLAND_DISPLAY「wayland-stale」' "$work/err.log" ||
    fail "stale WAYLAND_DISPLAY: not named"
start_without_screen "both stale" DISPLAY=":$stale" WAYLAND_DISPLAY=wayland-stale
start_without_screen "platform chosen by hand" QT_QPA_PLATFORM=xcb

# The same start on the live display opens the window, and only then is
# the folder there.
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear on $display"
[ -d "$config" ] || fail "no $config after the window opened"
log "the live display opened the window and made $config"
log "PASS"
