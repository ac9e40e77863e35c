#!/usr/bin/env bash
# End to end under Xvfb, with real key presses and a C locale: Enter on the
# focused 押印 stamps and Enter on the guide's focused ＯＫ closes it; the
# focus is back on 押印 after each stamp, so Space stamps again; the file
# dialogs speak Japanese, the load dialog takes a name that names no file and
# the copy reports it; Tab to 終了 and Enter ends the program.
#
#   keyboard_e2e.sh SEALORA FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
fixture=$(readlink -f "$2")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

mkdir -p "$run" "$work/start"
cp "$fixture" "$run/STAMP.INI"
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!

wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y
xdotool windowfocus --sync "$main"
sleep 0.5

# stamp_with KEY: stamps with KEY on the focused 押印, closes the guide with
# Tab (from its check box to ＯＫ) and Enter, and waits for the image.
stamp_with() {
    printf 'earlier' | xclip -selection clipboard -i -loops 1
    wait_for 10 bash -c "! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png" ||
        fail "the clipboard still offers an image before the stamp"
    xdotool key "$1"
    wait_for 20 has_window '^Sealo[^r]' || fail "no guide after $1 on 押印"
    sleep 0.5
    xdotool key Tab Return
    wait_for 20 bash -c "! xdotool search --onlyvisible --name '^Sealo[^r]' | grep -q ." ||
        fail "Tab and Enter did not close the guide"
    wait_for 20 has_png || fail "no image on the clipboard after $1 on 押印"
    log "$1 on 押印 stamped"
}
stamp_with Return
stamp_with space
stamp_with KP_Enter

# open_file_item N: the N-th item (1-based) of the "ﾌｧｲﾙ" menu, by mouse.
open_file_item() {
    xdotool windowfocus --sync "$main"
    click $((main_x + 15)) $((main_y + 8))
    click $((main_x + 60)) $((main_y + 8 + 20 * $1))
}

# --- The save dialog is in Japanese -----------------------------------------------------
open_file_item 1
wait_for 20 has_window '^名前を付けて保存$' || fail "no save dialog titled 名前を付けて保存"
log "save dialog: 名前を付けて保存"
xdotool key Escape
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^名前を付けて保存\$' | grep -q ." ||
    fail "Escape did not close the save dialog"

# --- The load dialog takes a name that names no file -----------------------------------
open_file_item 2
wait_for 20 has_window '^開く$' || fail "no load dialog titled 開く"
sleep 0.5
xdotool type --delay 30 "nosuch.STP"
xdotool key Return
wait_for 20 has_window '^Sealora$' || fail "no message box after loading a name that names no file"
box=$(window_named '^Sealora$')
has_window '^開く$' && fail "the load dialog is still open"
log "load dialog took the name; the copy's message box $box is up"
xdotool windowfocus --sync "$box" || true
sleep 0.3
xdotool key Return
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^Sealora\$' | grep -q ." ||
    fail "Enter did not close the message box"
cmp -s "$fixture" "$run/STAMP.INI" || fail "STAMP.INI changed"

# --- Tab to 終了, Enter ------------------------------------------------------------------
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab Return
wait_for 20 bash -c "! kill -0 $app_pid" || fail "Tab and Enter did not end the program"
wait "$app_pid" || fail "program exited with status $?"
app_pid=
tr -d '\r' <"$run/STAMP.INI" | grep -q '^FPos_Left=' || fail "the exit stored no geometry"
log "PASS"
